// Compiled with -mssse3; called only when the processor has SSSE3.

#include <tmmintrin.h>

#include "media/bgra_to_444_row.h"
#include "media/rgb_to_yuv_kernels.h"

namespace vopa {
namespace {

// 16 pixels are 64 source bytes, four vectors, and fill one output vector per plane.
constexpr uint64_t kBlock = 16;

// One plane of 16 pixels held in four vectors of four pixels: byte-pair
// multiply-adds, a horizontal add, the rounding term, a 7-bit shift, and a
// pack to bytes in pixel order.
__m128i BlockPlane(const __m128i (&pixels)[4], __m128i coefficients, __m128i rounding) {
    // maddubs needs the unsigned pixels first and the signed weights second. It yields b,g and r,a
    // sums, which the horizontal add joins into one 16-bit value per pixel.
    __m128i low =
        _mm_hadd_epi16(_mm_maddubs_epi16(pixels[0], coefficients), _mm_maddubs_epi16(pixels[1], coefficients));
    __m128i high =
        _mm_hadd_epi16(_mm_maddubs_epi16(pixels[2], coefficients), _mm_maddubs_epi16(pixels[3], coefficients));
    // The sums must fit in signed 16 bits. Luma weights adding up to 128 give at most 255 * 128 +
    // 63 = 32703; a chroma weight of 64 gives 255 * 64 + 16447 = 32767, the very limit.
    low = _mm_srai_epi16(_mm_add_epi16(low, rounding), 7);
    high = _mm_srai_epi16(_mm_add_epi16(high, rounding), 7);
    return _mm_packus_epi16(low, high);
}

}  // namespace

void ConvertBGRATo444_SSSE3(const uint8_t* src, uint64_t srcStride, uint8_t* dstY, uint64_t strideY, uint8_t* dstU,
                            uint64_t strideU, uint8_t* dstV, uint64_t strideV, const RgbToYuvCoefficients& coefficients,
                            uint64_t width, uint64_t height) {
    // These aligned loads need the weight tables on 16-byte boundaries; picture rows may start
    // anywhere.
    const __m128i coefficientsY = _mm_load_si128(reinterpret_cast<const __m128i*>(coefficients.k7narrow[0]));
    const __m128i coefficientsU = _mm_load_si128(reinterpret_cast<const __m128i*>(coefficients.k7narrow[1]));
    const __m128i coefficientsV = _mm_load_si128(reinterpret_cast<const __m128i*>(coefficients.k7narrow[2]));
    const __m128i lumaRounding = _mm_set1_epi16(63);
    // 128 * 128 + 63, the chroma midpoint and rounding at 7-bit scale.
    const __m128i chromaRounding = _mm_set1_epi16(16447);
    // The odd pixels go first, so the last block ends exactly at the row's width. Width 37 gives a
    // head of 5 and blocks at 5 and 21; below 16 the whole row is scalar.
    const uint64_t head = width >= kBlock ? width % kBlock : width;
    for (uint64_t row = 0; row < height; ++row) {
        ConvertBGRATo444Row_C(src, dstY, dstU, dstV, coefficients, head);
        for (uint64_t x = head; x < width; x += kBlock) {
            const auto* block = reinterpret_cast<const __m128i*>(src + 4 * x);
            const __m128i pixels[4] = {_mm_loadu_si128(block), _mm_loadu_si128(block + 1), _mm_loadu_si128(block + 2),
                                       _mm_loadu_si128(block + 3)};
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dstY + x), BlockPlane(pixels, coefficientsY, lumaRounding));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dstU + x), BlockPlane(pixels, coefficientsU, chromaRounding));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dstV + x), BlockPlane(pixels, coefficientsV, chromaRounding));
        }
        src += srcStride;
        dstY += strideY;
        dstU += strideU;
        dstV += strideV;
    }
}

}  // namespace vopa
