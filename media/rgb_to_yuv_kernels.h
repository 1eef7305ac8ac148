#pragma once

#include <cstdint>

#include "media/rgb_to_yuv_coefficients.h"

namespace vopa {

// Row kernels from packed RGB to full-range planar YUV. Every kernel takes
// the source, then the Y, U and V planes, each with its stride in bytes,
// then the coefficients and the size in pixels. Pointers are at the first
// pixel of the region to convert.
using RgbToYuvKernel = void (*)(const uint8_t* src, uint64_t srcStride, uint8_t* dstY, uint64_t strideY, uint8_t* dstU,
                                uint64_t strideU, uint8_t* dstV, uint64_t strideV,
                                const RgbToYuvCoefficients& coefficients, uint64_t width, uint64_t height);

// 32-bit pixels (blue, green, red, ignored) to 8-bit 4:4:4.
//   Scalar rule, k8: Y = (YR·R + YG·G + YB·B + 127) >> 8,
//                    U = (UB·B − UG·G − UR·R + 32895) >> 8, V alike.
//   Block rule, k7:  Y = (cB·B + cG·G + cR·R + 63) >> 7, U and V + 16447.
// The block kernels take the scalar rule for the first width mod N pixels
// of a row (all of them when the row is shorter than N), then blocks of N.
void ConvertBGRATo444_AVX2(const uint8_t* src, uint64_t srcStride, uint8_t* dstY, uint64_t strideY, uint8_t* dstU,
                           uint64_t strideU, uint8_t* dstV, uint64_t strideV, const RgbToYuvCoefficients& coefficients,
                           uint64_t width, uint64_t height);  // N = 32
void ConvertBGRATo444_SSSE3(const uint8_t* src, uint64_t srcStride, uint8_t* dstY, uint64_t strideY, uint8_t* dstU,
                            uint64_t strideU, uint8_t* dstV, uint64_t strideV, const RgbToYuvCoefficients& coefficients,
                            uint64_t width, uint64_t height);  // N = 16
void ConvertBGRATo444_C(const uint8_t* src, uint64_t srcStride, uint8_t* dstY, uint64_t strideY, uint8_t* dstU,
                        uint64_t strideU, uint8_t* dstV, uint64_t strideV, const RgbToYuvCoefficients& coefficients,
                        uint64_t width, uint64_t height);

struct BGRATo444Path {
    RgbToYuvKernel kernel;
    const char* traceText;  // written on "pixelc" at trace level before each call
};

// AVX2 when present, else SSSE3, else the scalar kernel.
BGRATo444Path SelectBGRATo444Path(bool hasAVX2, bool hasSSSE3);

// The kernel of SelectBGRATo444Path for this processor.
void ConvertBGRATo444(const uint8_t* src, uint64_t srcStride, uint8_t* dstY, uint64_t strideY, uint8_t* dstU,
                      uint64_t strideU, uint8_t* dstV, uint64_t strideV, const RgbToYuvCoefficients& coefficients,
                      uint64_t width, uint64_t height);

// AB30 words (blue bits 0-9, green 10-19, red 20-29) to 16-bit planes, in
// single precision with kf: Y = ((G·YG + R·YR) + B·YB) + 0.5,
// U = ((R·UR + G·UG) + B·UB) + 512.5, V alike; each limited to 1023 and
// truncated.
void ConvertAB30To44410bit(const uint8_t* src, uint64_t srcStride, uint8_t* dstY, uint64_t strideY, uint8_t* dstU,
                           uint64_t strideU, uint8_t* dstV, uint64_t strideV, const RgbToYuvCoefficients& coefficients,
                           uint64_t width, uint64_t height);
// The same with channels times 4, offsets 0.5 and 2048.5, limit 4095.
void ConvertAB30To44412bit(const uint8_t* src, uint64_t srcStride, uint8_t* dstY, uint64_t strideY, uint8_t* dstU,
                           uint64_t strideU, uint8_t* dstV, uint64_t strideV, const RgbToYuvCoefficients& coefficients,
                           uint64_t width, uint64_t height);
// 10-bit 4:2:0: complete 2x2 blocks only, chroma the sum of the block's four
// 4:4:4 values shifted right by 2; a last odd row or column stays as it was.
void ConvertAB30To42010bit(const uint8_t* src, uint64_t srcStride, uint8_t* dstY, uint64_t strideY, uint8_t* dstU,
                           uint64_t strideU, uint8_t* dstV, uint64_t strideV, const RgbToYuvCoefficients& coefficients,
                           uint64_t width, uint64_t height);

}  // namespace vopa
