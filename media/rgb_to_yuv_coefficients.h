#pragma once

#include <cstdint>

namespace vopa {

struct ColorSpaceInfo;

// Coefficients of one colour matrix for full-range RGB to YUV conversion.
struct RgbToYuvCoefficients {
    // YR, YG, YB, UR, UG, UB, VR, VG, VB; U and V without their offset.
    float kf[9];
    // Magnitudes of the same coefficients in units of 1/256; the signs are
    // those of the scalar rule.
    uint8_t k8[9];
    // For the Y, U and V planes: the signed coefficients in units of 1/128 as
    // groups of (blue, green, red, 0), eight groups for 32-byte vectors and
    // four for 16-byte ones.
    alignas(32) int8_t k7wide[3][32];
    alignas(16) int8_t k7narrow[3][16];
};

extern const RgbToYuvCoefficients kRgbToYuvBT601;
extern const RgbToYuvCoefficients kRgbToYuvBT709;
extern const RgbToYuvCoefficients kRgbToYuvBT2020;

// By the matrix code alone: BT.709 for 1, BT.2020 for 9 and 10, BT.601
// for every other code.
const RgbToYuvCoefficients& SelectRgbToYuvCoefficients(const ColorSpaceInfo& colorspace);

}  // namespace vopa
