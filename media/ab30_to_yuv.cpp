#include <emmintrin.h>

#include <cstring>

#include "media/rgb_to_yuv_kernels.h"

namespace vopa {
namespace {

// One depth of the AB30 conversion: the channels are multiplied by
// 1 << channelShift before they become floats.
struct Depth {
    int channelShift;
    float chromaOffset;
    float limit;
};

constexpr Depth k10Bit{0, 512.5f, 1023.0f};
constexpr Depth k12Bit{2, 2048.5f, 4095.0f};

struct Samples {
    int32_t y;
    int32_t u;
    int32_t v;
};

uint32_t WordAt(const uint8_t* src, uint64_t x) {
    uint32_t word;
    std::memcpy(&word, src + 4 * x, 4);
    return word;
}

void StoreSample(uint8_t* plane, uint64_t x, int32_t sample) {
    const auto value = static_cast<uint16_t>(sample);
    std::memcpy(plane + 2 * x, &value, 2);
}

int32_t LimitAndTruncate(float value, float limit) { return static_cast<int32_t>(value > limit ? limit : value); }

// The rule of one pixel, evaluated in the order written.
Samples ConvertPixel(uint32_t word, const float* k, const Depth& depth) {
    const auto b = static_cast<float>((word & 0x3FF) << depth.channelShift);
    const auto g = static_cast<float>(((word >> 10) & 0x3FF) << depth.channelShift);
    const auto r = static_cast<float>(((word >> 20) & 0x3FF) << depth.channelShift);
    return {LimitAndTruncate(((g * k[1] + r * k[0]) + b * k[2]) + 0.5f, depth.limit),
            LimitAndTruncate(((r * k[3] + g * k[4]) + b * k[5]) + depth.chromaOffset, depth.limit),
            LimitAndTruncate(((r * k[6] + g * k[7]) + b * k[8]) + depth.chromaOffset, depth.limit)};
}

// The same rule for four pixels at once, lane by lane.
struct FourSamples {
    __m128i y;
    __m128i u;
    __m128i v;
};

__m128i LimitAndTruncate(__m128 value, __m128 limit) { return _mm_cvttps_epi32(_mm_min_ps(value, limit)); }

FourSamples ConvertFourPixels(const uint8_t* src, const float* k, const Depth& depth) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i channelMask = _mm_set1_epi32(0x3FF);
    const __m128i shift = _mm_cvtsi32_si128(depth.channelShift);
    const __m128 b = _mm_cvtepi32_ps(_mm_sll_epi32(_mm_and_si128(words, channelMask), shift));
    const __m128 g = _mm_cvtepi32_ps(_mm_sll_epi32(_mm_and_si128(_mm_srli_epi32(words, 10), channelMask), shift));
    const __m128 r = _mm_cvtepi32_ps(_mm_sll_epi32(_mm_and_si128(_mm_srli_epi32(words, 20), channelMask), shift));
    auto sum = [&](__m128 first, float kFirst, __m128 second, float kSecond, float kBlue) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(first, _mm_set1_ps(kFirst)), _mm_mul_ps(second, _mm_set1_ps(kSecond))),
                          _mm_mul_ps(b, _mm_set1_ps(kBlue)));
    };
    const __m128 limit = _mm_set1_ps(depth.limit);
    const __m128 chromaOffset = _mm_set1_ps(depth.chromaOffset);
    return {LimitAndTruncate(_mm_add_ps(sum(g, k[1], r, k[0], k[2]), _mm_set1_ps(0.5f)), limit),
            LimitAndTruncate(_mm_add_ps(sum(r, k[3], g, k[4], k[5]), chromaOffset), limit),
            LimitAndTruncate(_mm_add_ps(sum(r, k[6], g, k[7], k[8]), chromaOffset), limit)};
}

void StoreFour(uint8_t* plane, uint64_t x, __m128i samples) {
    // Every sample lies in 0..4095, so the signed pack keeps it.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(plane + 2 * x), _mm_packs_epi32(samples, samples));
}

void ConvertAB30To444(const uint8_t* src, uint64_t srcStride, uint8_t* dstY, uint64_t strideY, uint8_t* dstU,
                      uint64_t strideU, uint8_t* dstV, uint64_t strideV, const RgbToYuvCoefficients& coefficients,
                      uint64_t width, uint64_t height, const Depth& depth) {
    const float* k = coefficients.kf;
    for (uint64_t row = 0; row < height; ++row) {
        uint64_t x = 0;
        for (; x + 4 <= width; x += 4) {
            const FourSamples four = ConvertFourPixels(src + 4 * x, k, depth);
            StoreFour(dstY, x, four.y);
            StoreFour(dstU, x, four.u);
            StoreFour(dstV, x, four.v);
        }
        for (; x < width; ++x) {
            const Samples one = ConvertPixel(WordAt(src, x), k, depth);
            StoreSample(dstY, x, one.y);
            StoreSample(dstU, x, one.u);
            StoreSample(dstV, x, one.v);
        }
        src += srcStride;
        dstY += strideY;
        dstU += strideU;
        dstV += strideV;
    }
}

}  // namespace

void ConvertAB30To44410bit(const uint8_t* src, uint64_t srcStride, uint8_t* dstY, uint64_t strideY, uint8_t* dstU,
                           uint64_t strideU, uint8_t* dstV, uint64_t strideV, const RgbToYuvCoefficients& coefficients,
                           uint64_t width, uint64_t height) {
    ConvertAB30To444(src, srcStride, dstY, strideY, dstU, strideU, dstV, strideV, coefficients, width, height, k10Bit);
}

void ConvertAB30To44412bit(const uint8_t* src, uint64_t srcStride, uint8_t* dstY, uint64_t strideY, uint8_t* dstU,
                           uint64_t strideU, uint8_t* dstV, uint64_t strideV, const RgbToYuvCoefficients& coefficients,
                           uint64_t width, uint64_t height) {
    ConvertAB30To444(src, srcStride, dstY, strideY, dstU, strideU, dstV, strideV, coefficients, width, height, k12Bit);
}

void ConvertAB30To42010bit(const uint8_t* src, uint64_t srcStride, uint8_t* dstY, uint64_t strideY, uint8_t* dstU,
                           uint64_t strideU, uint8_t* dstV, uint64_t strideV, const RgbToYuvCoefficients& coefficients,
                           uint64_t width, uint64_t height) {
    const float* k = coefficients.kf;
    for (uint64_t row = 0; row + 2 <= height; row += 2) {
        const uint8_t* rows[2] = {src + row * srcStride, src + (row + 1) * srcStride};
        uint8_t* lumaRows[2] = {dstY + row * strideY, dstY + (row + 1) * strideY};
        uint8_t* chromaU = dstU + row / 2 * strideU;
        uint8_t* chromaV = dstV + row / 2 * strideV;
        for (uint64_t x = 0; x + 2 <= width; x += 2) {
            int32_t sumU = 0;
            int32_t sumV = 0;
            for (int pair = 0; pair < 2; ++pair) {
                for (uint64_t column = x; column < x + 2; ++column) {
                    const Samples one = ConvertPixel(WordAt(rows[pair], column), k, k10Bit);
                    StoreSample(lumaRows[pair], column, one.y);
                    sumU += one.u;
                    sumV += one.v;
                }
            }
            StoreSample(chromaU, x / 2, sumU >> 2);
            StoreSample(chromaV, x / 2, sumV >> 2);
        }
    }
}

}  // namespace vopa
