/*
 * Converts packed 32-bit pixels with three 10-bit channels into three planes of 16-bit samples,
 * either at full chroma resolution in 10 or 12 bits, or with one chroma pair per 2x2 block in 10
 * bits. The full-resolution path takes four pixels at a time with SSE2 and ends each row with
 * scalar code. Both evaluate the same float sums in the same order, so a pixel's result must not
 * depend on its column. The 2x2 path is scalar and shares the one-pixel routine. Strides count
 * bytes, and no state outlives a call.
 */
#include <emmintrin.h>

#include <cstring>

#include "media/rgb_to_yuv_kernels.h"

namespace vopa {
namespace {

// One depth of the AB30 conversion: the channels are multiplied by
// 1 << channelShift before they become floats.
struct Depth {
    int channelShift;
    // The middle of the sample range plus one half: 512 + 0.5 or 2048 + 0.5. The half turns the
    // later truncation into rounding.
    float chromaOffset;
    float limit;
};

constexpr Depth k10Bit{0, 512.5f, 1023.0f};
// The shift leaves the two low bits clear, so the largest channel value is 1023 << 2 = 4092, a
// little below the limit.
constexpr Depth k12Bit{2, 2048.5f, 4095.0f};

struct Samples {
    int32_t y;
    int32_t u;
    int32_t v;
};

// The copy through memcpy puts no alignment demand on the source rows.
uint32_t WordAt(const uint8_t* src, uint64_t x) {
    uint32_t word;
    std::memcpy(&word, src + 4 * x, 4);
    return word;
}

void StoreSample(uint8_t* plane, uint64_t x, int32_t sample) {
    const auto value = static_cast<uint16_t>(sample);
    std::memcpy(plane + 2 * x, &value, 2);
}

// Only the upper end is limited, so the coefficients must keep the sum from going below zero. The
// limit matters at full colour: a chroma sum of 511.5 plus 512.5 gives 1024, which becomes 1023.
int32_t LimitAndTruncate(float value, float limit) { return static_cast<int32_t>(value > limit ? limit : value); }

// The rule of one pixel, evaluated in the order written.
Samples ConvertPixel(uint32_t word, const float* k, const Depth& depth) {
    // Blue sits in bits 0 to 9, green in 10 to 19 and red in 20 to 29. The masks drop the top two
    // bits.
    const auto b = static_cast<float>((word & 0x3FF) << depth.channelShift);
    const auto g = static_cast<float>(((word >> 10) & 0x3FF) << depth.channelShift);
    const auto r = static_cast<float>(((word >> 20) & 0x3FF) << depth.channelShift);
    // Luma adds green first, chroma adds red first. Float addition is not associative, so changing
    // either order can change the last bit and break the match with ConvertFourPixels.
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

// The coefficients and constants of one call in vector registers.
struct VectorConstants {
    VectorConstants(const float* k, const Depth& depth)
        : channelMask(_mm_set1_epi32(0x3FF)),
          channelShift(_mm_cvtsi32_si128(depth.channelShift)),
          lumaOffset(_mm_set1_ps(0.5f)),
          chromaOffset(_mm_set1_ps(depth.chromaOffset)),
          limit(_mm_set1_ps(depth.limit)) {
        for (int i = 0; i < 9; ++i) coefficients[i] = _mm_set1_ps(k[i]);
    }

    __m128 coefficients[9];
    __m128i channelMask;
    // The SSE2 shift takes its count from the low half of a register, so this is a single value
    // and not one per lane.
    __m128i channelShift;
    __m128 lumaOffset;
    __m128 chromaOffset;
    __m128 limit;
};

// The conversion truncates toward zero like the scalar cast. One that rounds would round a second
// time, after the half already added.
__m128i LimitAndTruncate(__m128 value, __m128 limit) { return _mm_cvttps_epi32(_mm_min_ps(value, limit)); }

__m128 Channel(__m128i words, int bitOffset, const VectorConstants& c) {
    const __m128i channel = _mm_and_si128(_mm_srl_epi32(words, _mm_cvtsi32_si128(bitOffset)), c.channelMask);
    return _mm_cvtepi32_ps(_mm_sll_epi32(channel, c.channelShift));
}

// (first·kFirst + second·kSecond) + blue·kBlue
__m128 Sum(__m128 first, __m128 kFirst, __m128 second, __m128 kSecond, __m128 blue, __m128 kBlue) {
    // Products and sums stay separate steps: a fused multiply-add skips a rounding and could
    // differ from the scalar result.
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(first, kFirst), _mm_mul_ps(second, kSecond)), _mm_mul_ps(blue, kBlue));
}

// Reads 16 bytes without needing alignment, so four whole pixels must remain in the row.
FourSamples ConvertFourPixels(const uint8_t* src, const VectorConstants& c) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128 b = Channel(words, 0, c);
    const __m128 g = Channel(words, 10, c);
    const __m128 r = Channel(words, 20, c);
    const __m128* k = c.coefficients;
    return {LimitAndTruncate(_mm_add_ps(Sum(g, k[1], r, k[0], b, k[2]), c.lumaOffset), c.limit),
            LimitAndTruncate(_mm_add_ps(Sum(r, k[3], g, k[4], b, k[5]), c.chromaOffset), c.limit),
            LimitAndTruncate(_mm_add_ps(Sum(r, k[6], g, k[7], b, k[8]), c.chromaOffset), c.limit)};
}

// The pack yields the four samples twice and only the lower eight bytes are stored, so nothing
// after sample x + 3 is touched.
void StoreFour(uint8_t* plane, uint64_t x, __m128i samples) {
    // Every sample lies in 0..4095, so the signed pack keeps it.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(plane + 2 * x), _mm_packs_epi32(samples, samples));
}

void ConvertAB30To444(const uint8_t* src, uint64_t srcStride, uint8_t* dstY, uint64_t strideY, uint8_t* dstU,
                      uint64_t strideU, uint8_t* dstV, uint64_t strideV, const RgbToYuvCoefficients& coefficients,
                      uint64_t width, uint64_t height, const Depth& depth) {
    // Copies made before the rows: as far as the compiler knows, the planes
    // written could alias the record, which would reload it every pixel.
    const VectorConstants vector(coefficients.kf, depth);
    float k[9];
    std::memcpy(k, coefficients.kf, sizeof(k));
    for (uint64_t row = 0; row < height; ++row) {
        uint64_t x = 0;
        // Written as x + 4 <= width because width - 4 would wrap for unsigned widths below four. A
        // width of 7 takes one step here and leaves pixels 4 to 6 to the loop below.
        for (; x + 4 <= width; x += 4) {
            const FourSamples four = ConvertFourPixels(src + 4 * x, vector);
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

// Converts whole 2x2 blocks only. A 5x3 picture gets luma for 4x2 pixels and two chroma samples in
// each plane; its last column and row are not written.
void ConvertAB30To42010bit(const uint8_t* src, uint64_t srcStride, uint8_t* dstY, uint64_t strideY, uint8_t* dstU,
                           uint64_t strideU, uint8_t* dstV, uint64_t strideV, const RgbToYuvCoefficients& coefficients,
                           uint64_t width, uint64_t height) {
    float k[9];  // a copy, as in the 4:4:4 kernels
    std::memcpy(k, coefficients.kf, sizeof(k));
    for (uint64_t row = 0; row + 2 <= height; row += 2) {
        const uint8_t* rows[2] = {src + row * srcStride, src + (row + 1) * srcStride};
        uint8_t* lumaRows[2] = {dstY + row * strideY, dstY + (row + 1) * strideY};
        // The row is even here, so the division is exact: rows 2 and 3 share chroma row 1.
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
            // Four samples, each already rounded and limited, are summed and the remainder is
            // dropped: 512 + 512 + 512 + 511 = 2047 gives 511.
            StoreSample(chromaU, x / 2, sumU >> 2);
            StoreSample(chromaV, x / 2, sumV >> 2);
        }
    }
}

}  // namespace vopa
