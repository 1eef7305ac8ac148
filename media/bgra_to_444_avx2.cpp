// Compiled with -mavx2; called only when the processor has AVX2.

#include <immintrin.h>

#include "media/bgra_to_444_row.h"
#include "media/rgb_to_yuv_kernels.h"

namespace vopa {
namespace {

constexpr uint64_t kBlock = 32;
// How far ahead of the block being converted the source is fetched.
constexpr uint64_t kPrefetchBytes = 4 * 2 * kBlock;

// One plane of 32 pixels held in four vectors of eight pixels, as in the
// 16-pixel kernel. The horizontal add and the pack work within 128-bit
// lanes, so the result holds groups of four pixels in the order 0, 2, 4, 6,
// 1, 3, 5, 7; one permutation puts them back in pixel order.
__m256i BlockPlane(const __m256i (&pixels)[4], __m256i coefficients, __m256i rounding, __m256i pixelOrder) {
    __m256i low =
        _mm256_hadd_epi16(_mm256_maddubs_epi16(pixels[0], coefficients), _mm256_maddubs_epi16(pixels[1], coefficients));
    __m256i high =
        _mm256_hadd_epi16(_mm256_maddubs_epi16(pixels[2], coefficients), _mm256_maddubs_epi16(pixels[3], coefficients));
    low = _mm256_srai_epi16(_mm256_add_epi16(low, rounding), 7);
    high = _mm256_srai_epi16(_mm256_add_epi16(high, rounding), 7);
    return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(low, high), pixelOrder);
}

}  // namespace

void ConvertBGRATo444_AVX2(const uint8_t* src, uint64_t srcStride, uint8_t* dstY, uint64_t strideY, uint8_t* dstU,
                           uint64_t strideU, uint8_t* dstV, uint64_t strideV, const RgbToYuvCoefficients& coefficients,
                           uint64_t width, uint64_t height) {
    const __m256i coefficientsY = _mm256_load_si256(reinterpret_cast<const __m256i*>(coefficients.k7wide[0]));
    const __m256i coefficientsU = _mm256_load_si256(reinterpret_cast<const __m256i*>(coefficients.k7wide[1]));
    const __m256i coefficientsV = _mm256_load_si256(reinterpret_cast<const __m256i*>(coefficients.k7wide[2]));
    const __m256i lumaRounding = _mm256_set1_epi16(63);
    const __m256i chromaRounding = _mm256_set1_epi16(16447);
    const __m256i pixelOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const uint64_t head = width >= kBlock ? width % kBlock : width;
    for (uint64_t row = 0; row < height; ++row) {
        ConvertBGRATo444Row_C(src, dstY, dstU, dstV, coefficients, head);
        for (uint64_t x = head; x < width; x += kBlock) {
            const uint8_t* bytes = src + 4 * x;
            _mm_prefetch(reinterpret_cast<const char*>(bytes + kPrefetchBytes), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(bytes + kPrefetchBytes + 64), _MM_HINT_T0);
            const auto* block = reinterpret_cast<const __m256i*>(bytes);
            const __m256i pixels[4] = {_mm256_loadu_si256(block), _mm256_loadu_si256(block + 1),
                                       _mm256_loadu_si256(block + 2), _mm256_loadu_si256(block + 3)};
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dstY + x),
                                BlockPlane(pixels, coefficientsY, lumaRounding, pixelOrder));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dstU + x),
                                BlockPlane(pixels, coefficientsU, chromaRounding, pixelOrder));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dstV + x),
                                BlockPlane(pixels, coefficientsV, chromaRounding, pixelOrder));
        }
        src += srcStride;
        dstY += strideY;
        dstU += strideU;
        dstV += strideV;
    }
}

}  // namespace vopa
