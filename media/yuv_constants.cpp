/*
 * Turns matrix and range codes into luma weights and libyuv constant sets. YuvConstantsForMatrix
 * relies on YuvMatrixFor and IsLimitedRange for its fallbacks, so a change to either also changes
 * the constants chosen.
 */
#include "media/yuv_constants.h"

#include <libyuv/convert_argb.h>

#include "media/color_space.h"

namespace vopa {

YuvMatrix YuvMatrixFor(int32_t matrix) {
    switch (matrix) {
        case color_matrix::kBT709: return YuvMatrix::kBT709;
        case color_matrix::kBT2020NCL:
        case color_matrix::kBT2020CL: return YuvMatrix::kBT2020;
        default: return YuvMatrix::kBT601;
    }
}

bool IsLimitedRange(int32_t range) { return range == color_range::kLimited; }

LumaWeights LumaWeightsOf(YuvMatrix matrix) {
    switch (matrix) {
        case YuvMatrix::kBT709: return {0.2126, 0.0722};
        case YuvMatrix::kBT2020: return {0.2627, 0.0593};
        case YuvMatrix::kBT601: break;
    }
    // Green is the remainder to 1, here 1 - 0.299 - 0.114 = 0.587.
    return {0.299, 0.114};
}

// The result points to a libyuv global, so callers neither free it nor see null.
const libyuv::YuvConstants* YuvConstantsForMatrix(int32_t matrix, int32_t range) {
    const bool limited = IsLimitedRange(range);
    switch (YuvMatrixFor(matrix)) {
        case YuvMatrix::kBT709: return limited ? &libyuv::kYuvH709Constants : &libyuv::kYuvF709Constants;
        case YuvMatrix::kBT2020: return limited ? &libyuv::kYuv2020Constants : &libyuv::kYuvV2020Constants;
        case YuvMatrix::kBT601: break;
    }
    return limited ? &libyuv::kYuvI601Constants : &libyuv::kYuvJPEGConstants;
}

}  // namespace vopa
