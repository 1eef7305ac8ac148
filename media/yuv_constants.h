#pragma once

#include <cstdint>

namespace libyuv {
struct YuvConstants;
}

namespace vopa {

// The one colour rule of every YUV-to-RGB conversion, in software and on the
// GPU alike: the matrix by its code (BT.709 for 1, BT.2020 for 9 and 10,
// BT.601 for the rest), and limited-range samples only when the range says
// limited; any other range is full.
enum class YuvMatrix { kBT601, kBT709, kBT2020 };
YuvMatrix YuvMatrixFor(int32_t matrix);
bool IsLimitedRange(int32_t range);

// The red and blue weights (Kr, Kb) of a matrix.
struct LumaWeights {
    double red;
    double blue;
};
LumaWeights LumaWeightsOf(YuvMatrix matrix);

// The libyuv YUV-to-RGB constants of a colour matrix and range, by the rule
// above.
const libyuv::YuvConstants* YuvConstantsForMatrix(int32_t matrix, int32_t range);

}  // namespace vopa
