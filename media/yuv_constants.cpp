#include "media/yuv_constants.h"

#include <libyuv/convert_argb.h>

#include "media/color_space.h"

namespace vopa {

const libyuv::YuvConstants* YuvConstantsForMatrix(int32_t matrix, int32_t range) {
    const bool limited = range == color_range::kLimited;
    switch (matrix) {
        case color_matrix::kBT709: return limited ? &libyuv::kYuvH709Constants : &libyuv::kYuvF709Constants;
        case color_matrix::kBT2020NCL:
        case color_matrix::kBT2020CL: return limited ? &libyuv::kYuv2020Constants : &libyuv::kYuvV2020Constants;
        default: return limited ? &libyuv::kYuvI601Constants : &libyuv::kYuvJPEGConstants;
    }
}

}  // namespace vopa
