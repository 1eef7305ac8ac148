#pragma once

#include <cstdint>

#include "media/rgb_to_yuv_coefficients.h"

namespace vopa {

// One row by the scalar rule. Shared by all BGRA-to-4:4:4 kernels, and
// defined out of line in the baseline file so that no vector-compiled copy
// can stand in for it.
void ConvertBGRATo444Row_C(const uint8_t* src, uint8_t* dstY, uint8_t* dstU, uint8_t* dstV,
                           const RgbToYuvCoefficients& coefficients, uint64_t width);

}  // namespace vopa
