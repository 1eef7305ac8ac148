/*
 * Builds one constant record per colour matrix at compile time and picks among them by matrix
 * code. Each record carries the same matrix three times: as floats, as unsigned bytes, and as
 * signed bytes repeated to fill vectors. MakeCoefficients copies the first two forms and spreads
 * the third with RepeatGroup.
 */
#include "media/rgb_to_yuv_coefficients.h"

#include <array>

#include "media/color_space.h"

namespace vopa {
namespace {

// One plane's coefficients in units of 1/128, in pixel byte order.
struct BlockGroup {
    // Units of 1/128 let 0.5 fit a signed byte as 64; in 1/256 it would be 128, which is why k8 is
    // unsigned.
    int8_t blue;
    int8_t green;
    int8_t red;
};

// N has to be a multiple of 4. The zero in every fourth byte keeps alpha out of the sums.
template <std::size_t N>
constexpr void RepeatGroup(int8_t (&vector)[N], const BlockGroup& group) {
    for (std::size_t i = 0; i < N; i += 4) {
        vector[i] = group.blue;
        vector[i + 1] = group.green;
        vector[i + 2] = group.red;
        vector[i + 3] = 0;
    }
}

// The orders differ: kf and k8 run red, green, blue, while the k7 groups run blue, green, red.
constexpr RgbToYuvCoefficients MakeCoefficients(const std::array<float, 9>& kf, const std::array<uint8_t, 9>& k8,
                                                const std::array<BlockGroup, 3>& k7) {
    RgbToYuvCoefficients coefficients{};
    for (std::size_t i = 0; i < 9; ++i) {
        coefficients.kf[i] = kf[i];
        coefficients.k8[i] = k8[i];
    }
    for (std::size_t plane = 0; plane < 3; ++plane) {
        RepeatGroup(coefficients.k7wide[plane], k7[plane]);
        RepeatGroup(coefficients.k7narrow[plane], k7[plane]);
    }
    return coefficients;
}

}  // namespace

// The 1/256 and 1/128 sets are rounded separately from the matrix.
constexpr RgbToYuvCoefficients kRgbToYuvBT601 =
    MakeCoefficients({0.299f, 0.587f, 0.114f, -0.168736f, -0.331264f, 0.5f, 0.5f, -0.418668f, -0.081312f},
                     {76, 150, 29, 43, 85, 128, 128, 107, 21}, {{{15, 75, 38}, {64, -42, -21}, {-10, -53, 64}}});

// The k8 luma weights add up to 255 (54 + 183 + 18) and the k7 ones to 127. Both k7 chroma groups
// add up to 0, so grey input gives no chroma there.
constexpr RgbToYuvCoefficients kRgbToYuvBT709 =
    MakeCoefficients({0.2126f, 0.7152f, 0.0722f, -0.1146f, -0.3854f, 0.5f, 0.5f, -0.4542f, -0.0458f},
                     {54, 183, 18, 29, 98, 128, 128, 116, 12}, {{{9, 91, 27}, {64, -49, -15}, {-6, -58, 64}}});

// 0.678 * 128 is about 86.8 but is stored as 86; recomputing the bytes by plain rounding would
// change results.
constexpr RgbToYuvCoefficients kRgbToYuvBT2020 =
    MakeCoefficients({0.2627f, 0.678f, 0.0593f, -0.1396f, -0.3604f, 0.5f, 0.5f, -0.46f, -0.0402f},
                     {67, 173, 15, 36, 92, 128, 128, 118, 10}, {{{8, 86, 33}, {64, -46, -18}, {-5, -59, 64}}});

// The reference is to a constant with static lifetime, so it can be kept, and compared by address.
const RgbToYuvCoefficients& SelectRgbToYuvCoefficients(const ColorSpaceInfo& colorspace) {
    switch (colorspace.Matrix) {
        case color_matrix::kBT709: return kRgbToYuvBT709;
        case color_matrix::kBT2020NCL:
        case color_matrix::kBT2020CL: return kRgbToYuvBT2020;
        default: return kRgbToYuvBT601;
    }
}

}  // namespace vopa
