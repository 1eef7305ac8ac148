/*
 * Converts BGRA pictures to three full-resolution Y, U and V planes. ConvertBGRATo444 asks for the
 * processor's features, lets SelectBGRATo444Path pick a kernel with its trace text, logs that text
 * and runs the kernel over the picture. The scalar row function here also serves the vector
 * kernels for pixels that do not fill a block.
 */
#include "base/logging/log.h"
#include "base/system/cpu_info.h"
#include "media/bgra_to_444_row.h"
#include "media/pixel_conversion_log.h"
#include "media/rgb_to_yuv_kernels.h"

namespace vopa {

void ConvertBGRATo444Row_C(const uint8_t* src, uint8_t* dstY, uint8_t* dstU, uint8_t* dstV,
                           const RgbToYuvCoefficients& coefficients, uint64_t width) {
    const uint8_t* k = coefficients.k8;
    for (uint64_t x = 0; x < width; ++x) {
        const int32_t b = src[4 * x];
        const int32_t g = src[4 * x + 1];
        const int32_t r = src[4 * x + 2];
        // The 127 rounds before the division by 256. Nothing clamps, so the weights must keep each
        // sum within 0 to 65535. Alpha, the fourth byte, is not read.
        dstY[x] = static_cast<uint8_t>((k[0] * r + k[1] * g + k[2] * b + 127) >> 8);
        // 32895 is 128 * 256 + 127: the chroma midpoint plus rounding, which also keeps the sum
        // positive when the subtracted terms dominate.
        dstU[x] = static_cast<uint8_t>((k[5] * b - k[4] * g - k[3] * r + 32895) >> 8);
        dstV[x] = static_cast<uint8_t>((k[6] * r - k[7] * g - k[8] * b + 32895) >> 8);
    }
}

void ConvertBGRATo444_C(const uint8_t* src, uint64_t srcStride, uint8_t* dstY, uint64_t strideY, uint8_t* dstU,
                        uint64_t strideU, uint8_t* dstV, uint64_t strideV, const RgbToYuvCoefficients& coefficients,
                        uint64_t width, uint64_t height) {
    for (uint64_t row = 0; row < height; ++row) {
        ConvertBGRATo444Row_C(src, dstY, dstU, dstV, coefficients, width);
        src += srcStride;
        dstY += strideY;
        dstU += strideU;
        dstV += strideV;
    }
}

BGRATo444Path SelectBGRATo444Path(bool hasAVX2, bool hasSSSE3) {
    // The widest kernel is tested first, so AVX2 wins whatever the SSSE3 flag says.
    if (hasAVX2) return {ConvertBGRATo444_AVX2, "BGRATo444 AVX2"};
    if (hasSSSE3) return {ConvertBGRATo444_SSSE3, "BGRATo444 SSSE3"};
    return {ConvertBGRATo444_C, "BGRATo444 C"};
}

void ConvertBGRATo444(const uint8_t* src, uint64_t srcStride, uint8_t* dstY, uint64_t strideY, uint8_t* dstU,
                      uint64_t strideU, uint8_t* dstV, uint64_t strideV, const RgbToYuvCoefficients& coefficients,
                      uint64_t width, uint64_t height) {
    const BGRATo444Path path =
        SelectBGRATo444Path(CPUInfo::HasFeature(CPUInfo::kAVX2), CPUInfo::HasFeature(CPUInfo::kSSSE3));
    VOPA_LOG_TRACE(PixelConversionLog(), path.traceText);
    path.kernel(src, srcStride, dstY, strideY, dstU, strideU, dstV, strideV, coefficients, width, height);
}

}  // namespace vopa
