/*
 * Compares the conversion kernels, sample for sample, with a plain scalar version of the rule kept
 * here. Each test builds a Frame whose planes are filled with a marker value, fills the source,
 * runs a kernel through Convert and then looks at the planes. The random tests also walk the row
 * padding and a spare row, where the marker must survive, so a write outside the picture shows up.
 * The black and white tests use fixed numbers and do not rely on the reference. Comparisons are
 * exact, which is why the reference has to add in the same order as the kernels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "media/rgb_to_yuv_kernels.h"
#include "media/testing/yuv_triple.h"

namespace vopa {
namespace {

// Far above 4095, the largest 12-bit sample, so no converted value can be mistaken for it.
constexpr uint16_t kUntouched = 0xBEEF;
constexpr uint32_t kBlack = 0xC0000000;  // alpha bits set: they are not read
constexpr uint32_t kWhite = 0x3FFFFFFF;

using Yuv = testing::YuvTriple;
using testing::kAllRgbToYuvRecords;

// Ties a kernel to the constants that predict its output. They are stated again here,
// independently of the kernel's own, and have to agree with them.
struct Depth {
    RgbToYuvKernel kernel;
    int channelShift;
    float chromaOffset;
    float limit;
};

const Depth k10Bit{ConvertAB30To44410bit, 0, 512.5f, 1023.0f};
const Depth k12Bit{ConvertAB30To44412bit, 2, 2048.5f, 4095.0f};

// The single-precision rule, in the order of evaluation it prescribes.
Yuv Reference(uint32_t word, const RgbToYuvCoefficients& c, const Depth& depth) {
    const float b = static_cast<float>((word & 0x3FF) << depth.channelShift);
    const float g = static_cast<float>(((word >> 10) & 0x3FF) << depth.channelShift);
    const float r = static_cast<float>(((word >> 20) & 0x3FF) << depth.channelShift);
    const float* k = c.kf;
    // The limit comes before the cast, and the half contained in each offset makes the truncating
    // cast round.
    auto limited = [&](float value) { return static_cast<int>(value > depth.limit ? depth.limit : value); };
    return {limited(((g * k[1] + r * k[0]) + b * k[2]) + 0.5f),
            limited(((r * k[3] + g * k[4]) + b * k[5]) + depth.chromaOffset),
            limited(((r * k[6] + g * k[7]) + b * k[8]) + depth.chromaOffset)};
}

// AB30 source and three 16-bit planes with padded rows, one spare row each.
struct Frame {
    // Makes each stride differ from the width, so a kernel that steps by width fails, and gives
    // stray stores at the end of a row a place to be seen.
    static constexpr uint64_t kPadding = 3;

    // The chroma size is given separately because it equals the luma size for 4:4:4 and is halved,
    // rounded up, for 4:2:0.
    Frame(uint64_t width, uint64_t height, uint64_t chromaWidth, uint64_t chromaHeight)
        : width(width),
          height(height),
          words(width + kPadding),
          lumaSamples(width + kPadding),
          chromaSamples(chromaWidth + kPadding),
          src(words * (height + 1)),
          y(lumaSamples * (height + 1), kUntouched),
          u(chromaSamples * (chromaHeight + 1), kUntouched),
          v(chromaSamples * (chromaHeight + 1), kUntouched) {}

    // Kernels take strides in bytes, hence 4 per source word and 2 per sample. The height passed
    // leaves out the spare row, which the kernel must not reach.
    void Convert(RgbToYuvKernel kernel, const RgbToYuvCoefficients& coefficients) {
        kernel(reinterpret_cast<const uint8_t*>(src.data()), 4 * words, reinterpret_cast<uint8_t*>(y.data()),
               2 * lumaSamples, reinterpret_cast<uint8_t*>(u.data()), 2 * chromaSamples,
               reinterpret_cast<uint8_t*>(v.data()), 2 * chromaSamples, coefficients, width, height);
    }
    uint32_t& Word(uint64_t x, uint64_t row) { return src[row * words + x]; }
    uint16_t Luma(uint64_t x, uint64_t row) const { return y[row * lumaSamples + x]; }
    // Uses the luma position for chroma too, so it fits only frames whose chroma planes have full
    // size.
    Yuv Pixel444(uint64_t x, uint64_t row) const {
        return {y[row * lumaSamples + x], u[row * chromaSamples + x], v[row * chromaSamples + x]};
    }

    uint64_t width;
    uint64_t height;
    // The vectors below are sized from these three counts. Members are initialised in declaration
    // order, so the counts must stay in front of them.
    uint64_t words;
    uint64_t lumaSamples;
    uint64_t chromaSamples;
    std::vector<uint32_t> src;
    std::vector<uint16_t> y;
    std::vector<uint16_t> u;
    std::vector<uint16_t> v;
};

TEST(AB30To444KernelTest, BothDepthsFollowTheRuleOnRandomPixels) {
    // A fixed seed, so that a failure repeats with the same pixels.
    std::mt19937 random(3030);
    for (const Depth* depth : {&k10Bit, &k12Bit}) {
        for (const RgbToYuvCoefficients* record : kAllRgbToYuvRecords) {
            // The range covers the empty row, rows shorter than one step of four pixels, and every
            // remainder after such steps.
            for (uint64_t width = 0; width <= 70; ++width) {
                for (uint64_t height : {0, 1, 3}) {
                    SCOPED_TRACE(::testing::Message()
                                 << (depth == &k10Bit ? "10" : "12") << "-bit " << width << "x" << height);
                    Frame frame(width, height, width, height);
                    // Padding and the spare row get random pixels as well, so converting them by
                    // mistake would almost surely replace the marker.
                    for (auto& word : frame.src) word = static_cast<uint32_t>(random());
                    frame.Convert(depth->kernel, *record);
                    // Runs up to and including height to take in the spare row.
                    for (uint64_t row = 0; row <= height; ++row) {
                        for (uint64_t x = 0; x < frame.lumaSamples; ++x) {
                            const Yuv expected = row < height && x < width
                                                     ? Reference(frame.Word(x, row), *record, *depth)
                                                     : Yuv{kUntouched, kUntouched, kUntouched};
                            ASSERT_EQ(frame.Pixel444(x, row), expected) << "pixel " << x << ", " << row;
                        }
                    }
                }
            }
        }
    }
}

TEST(AB30To444KernelTest, BlackAndWhiteAtBothDepths) {
    const struct {
        const Depth* depth;
        uint32_t word;
        Yuv expected;
    } blacks[] = {
        {&k10Bit, kBlack, {0, 512, 512}},
        {&k12Bit, kBlack, {0, 2048, 2048}},
    };
    // White's chroma lands a step either side of the midpoint, by the
    // rounding of the single-precision sums.
    const struct {
        const Depth* depth;
        // White is 1023 in each channel; at 12 bits it becomes 1023 << 2 = 4092 and not 4095.
        int luma;
    } whites[] = {{&k10Bit, 1023}, {&k12Bit, 4092}};
    for (const RgbToYuvCoefficients* record : kAllRgbToYuvRecords) {
        for (const auto& black : blacks) {
            // Six pixels make one step of four and a remainder of two, so the fixed values hold
            // for both the vector and the scalar code.
            Frame frame(6, 1, 6, 1);
            std::fill(frame.src.begin(), frame.src.end(), black.word);
            frame.Convert(black.depth->kernel, *record);
            for (uint64_t x = 0; x < 6; ++x) EXPECT_EQ(frame.Pixel444(x, 0), black.expected);
        }
        for (const auto& white : whites) {
            Frame frame(6, 1, 6, 1);
            std::fill(frame.src.begin(), frame.src.end(), kWhite);
            frame.Convert(white.depth->kernel, *record);
            for (uint64_t x = 0; x < 6; ++x) EXPECT_EQ(frame.Luma(x, 0), white.luma);
        }
    }
}

// Expected 4:2:0 output: complete 2x2 blocks only.
void Check420(Frame& frame, const RgbToYuvCoefficients& record) {
    // Integer division drops an odd last column or row, which then counts as unconverted below.
    const uint64_t blockColumns = frame.width / 2;
    const uint64_t blockRows = frame.height / 2;
    for (uint64_t row = 0; row <= frame.height; ++row) {
        for (uint64_t x = 0; x < frame.lumaSamples; ++x) {
            const bool converted = x < 2 * blockColumns && row < 2 * blockRows;
            const int expected = converted ? Reference(frame.Word(x, row), record, k10Bit).y : kUntouched;
            ASSERT_EQ(frame.Luma(x, row), expected) << "luma " << x << ", " << row;
        }
    }
    // The bound is the chroma height rounded up, plus the spare row, so the frame must have been
    // built with that chroma size. For height 3 it visits rows 0 to 2.
    for (uint64_t row = 0; row <= (frame.height + 1) / 2; ++row) {
        for (uint64_t x = 0; x < frame.chromaSamples; ++x) {
            // The luma slot is zero on both sides of the comparison, leaving only the two chroma
            // values to decide it.
            Yuv expected{0, kUntouched, kUntouched};
            if (x < blockColumns && row < blockRows) {
                expected = {0, 0, 0};
                for (uint64_t dy = 0; dy < 2; ++dy) {
                    for (uint64_t dx = 0; dx < 2; ++dx) {
                        const Yuv one = Reference(frame.Word(2 * x + dx, 2 * row + dy), record, k10Bit);
                        expected.u += one.u;
                        expected.v += one.v;
                    }
                }
                // The shift follows the sum of four finished samples; averaging before rounding
                // would give other results for some blocks.
                expected.u >>= 2;
                expected.v >>= 2;
            }
            const uint64_t at = row * frame.chromaSamples + x;
            ASSERT_EQ((Yuv{0, frame.u[at], frame.v[at]}), expected) << "chroma " << x << ", " << row;
        }
    }
}

TEST(AB30To420KernelTest, ConvertsWholeBlocksOnRandomPixels) {
    std::mt19937 random(4200);
    for (const RgbToYuvCoefficients* record : kAllRgbToYuvRecords) {
        for (uint64_t width = 0; width <= 70; ++width) {
            // Heights 0 and 1 hold no whole block; 2 to 5 give one or two block rows, with and
            // without an odd row left over.
            for (uint64_t height = 0; height <= 5; ++height) {
                SCOPED_TRACE(::testing::Message() << width << "x" << height);
                // Rounding the chroma size up gives an odd last column or row a chroma sample of
                // its own, which must keep the marker.
                Frame frame(width, height, (width + 1) / 2, (height + 1) / 2);
                for (auto& word : frame.src) word = static_cast<uint32_t>(random());
                frame.Convert(ConvertAB30To42010bit, *record);
                // A failed assertion inside leaves only Check420, so the remaining sizes still
                // run.
                Check420(frame, *record);
            }
        }
    }
}

TEST(AB30To420KernelTest, AnOddLastRowAndColumnStayAsTheyWere) {
    // Only two blocks fit, side by side: columns 0 to 3 of rows 0 and 1. The third chroma column
    // and second chroma row belong to the odd edges.
    Frame frame(5, 3, 3, 2);
    std::fill(frame.src.begin(), frame.src.end(), kWhite);
    frame.Convert(ConvertAB30To42010bit, kRgbToYuvBT709);
    for (uint64_t row = 0; row < 3; ++row) {
        for (uint64_t x = 0; x < 5; ++x) {
            EXPECT_EQ(frame.Luma(x, row), x < 4 && row < 2 ? 1023 : kUntouched) << x << ", " << row;
        }
    }
    EXPECT_EQ(frame.u[0], 512);
    EXPECT_EQ(frame.u[1], 512);
    EXPECT_EQ(frame.u[2], kUntouched);
    // This index is the first sample of the second chroma row.
    EXPECT_EQ(frame.v[frame.chromaSamples], kUntouched);
}

}  // namespace
}  // namespace vopa
