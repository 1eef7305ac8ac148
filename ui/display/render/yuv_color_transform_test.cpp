/*
 * Checks the numbers that turn YUV texture samples into RGB, without a GPU. Some tests read single
 * matrix entries, where a full-range 8-bit format leaves the colour weights unscaled. The range
 * test instead pushes luma codes with neutral chroma through Apply, so matrix and offset are
 * proved together. The last test covers the formats that yield no transform.
 */
#include "ui/display/render/yuv_color_transform.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

// The arguments are the numeric codes of the colour description. In the cases below range 1 puts
// black and white at 16 and 235 (scaled up for deeper samples), while 0, 2 and 3 use all codes.
ColorSpaceInfo Colors(int32_t matrix, int32_t range) {
    ColorSpaceInfo colors;
    colors.Matrix = matrix;
    colors.Range = range;
    return colors;
}

// rgb of one 0..1 sample triple through the transform, as the program does.
std::array<double, 3> Apply(const YuvColorTransform& transform, std::array<double, 3> samples) {
    // The braces zero the sums, which the loops below add to.
    std::array<double, 3> rgb{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            rgb[row] += transform.matrix[row * 3 + column] * samples[column];
        }
        rgb[row] += transform.offset[row];
    }
    return rgb;
}

// Index is row × 3 + column, so 2 is V's share of red, 4 and 5 are the shares of U and V in green,
// and 7 is U's share of blue. A luma factor of exactly 1 shows that no range expansion takes
// place.
TEST(YuvColorTransformTest, NoColourSpaceIsFullRangeBT601) {
    const auto transform = YuvColorTransformFor(PixelFormat::kI420, std::nullopt);
    ASSERT_TRUE(transform.has_value());
    EXPECT_NEAR(transform->matrix[0], 1.0, 1e-6);
    EXPECT_NEAR(transform->matrix[2], 1.402, 1e-6);
    EXPECT_NEAR(transform->matrix[4], -0.344136, 1e-6);
    EXPECT_NEAR(transform->matrix[5], -0.714136, 1e-6);
    EXPECT_NEAR(transform->matrix[7], 1.772, 1e-6);
    // Red is luma plus 1.402 × (V − 128/255), no luma offset.
    EXPECT_NEAR(transform->offset[0], -1.402 * 128 / 255, 1e-6);
}

struct BlackAndWhite {
    PixelFormat format;
    ColorSpaceInfo colors;
    int bits;
    int black;  // the luma code of black and of white, in samples of `bits`
    int white;
};

class YuvColorTransformRange : public ::testing::TestWithParam<BlackAndWhite> {};

TEST_P(YuvColorTransformRange, TheRangesEndsBecomeBlackAndWhite) {
    const BlackAndWhite& c = GetParam();
    const auto transform = YuvColorTransformFor(c.format, c.colors);
    ASSERT_TRUE(transform.has_value());
    // What a texture of the format reads for a code.
    const double largestRead = c.bits == 8 ? 255.0 : 65535.0;
    // The chroma code for no colour is half the code range: 128, 512 or 2048 for 8, 10 or 12 bits.
    // Deeper codes sit in the low bits of a 16-bit sample, so a 10-bit white of 940 reads as 940 /
    // 65535, about 0.0143, and the matrix has to scale it up to 1.
    const double neutral = (1 << (c.bits - 1)) / largestRead;
    for (const auto& [code, expected] : {std::pair{c.black, 0.0}, std::pair{c.white, 1.0}}) {
        // With neutral chroma all three channels must equal the scaled luma, so a wrong chroma
        // offset shows up as a tint here.
        for (const double channel : Apply(*transform, {code / largestRead, neutral, neutral})) {
            EXPECT_NEAR(channel, expected, 1e-5) << "code " << code;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, YuvColorTransformRange,
    ::testing::Values(BlackAndWhite{PixelFormat::kI420, Colors(6, 1), 8, 16, 235},
                      BlackAndWhite{PixelFormat::kI444, Colors(1, 2), 8, 0, 255},
                      BlackAndWhite{PixelFormat::kI42010bit, Colors(9, 1), 10, 64, 940},
                      BlackAndWhite{PixelFormat::kI44410bit, Colors(10, 0), 10, 0, 1023},
                      BlackAndWhite{PixelFormat::kI44412bit, Colors(0, 1), 12, 256, 3760},
                      BlackAndWhite{PixelFormat::kI44412bit, Colors(1, 3), 12, 0, 4095}));

// Codes 0 and 2 fall back to the BT.601 weight of code 6, and 9 and 10 share the BT.2020 one.
TEST(YuvColorTransformTest, TheMatrixCodeChoosesTheWeights) {
    const struct {
        int32_t matrix;
        double redFromV;
    } cases[] = {{1, 1.5748}, {9, 1.4746}, {10, 1.4746}, {6, 1.402}, {0, 1.402}, {2, 1.402}};
    for (const auto& c : cases) {
        EXPECT_NEAR(YuvColorTransformFor(PixelFormat::kI444, Colors(c.matrix, 2))->matrix[2], c.redFromV, 1e-6)
            << c.matrix;
    }
}

// Support goes by the exact format: 12-bit 4:2:0 has no transform although 12-bit 4:4:4 and 10-bit
// 4:2:0 do.
TEST(YuvColorTransformTest, FormatsWithoutPlaneTexturesHaveNone) {
    for (const PixelFormat format : {PixelFormat::kNV12, PixelFormat::k32BitRGBA, PixelFormat::kAB30,
                                     PixelFormat::kI42012bit}) {
        EXPECT_FALSE(YuvColorTransformFor(format, std::nullopt).has_value()) << static_cast<int>(format);
    }
}

}  // namespace
}  // namespace vopa
