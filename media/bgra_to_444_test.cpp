/*
 * Checks the BGRA-to-4:4:4 kernels against the two rounding rules they use: an 8-bit rule for
 * scalar pixels and a 7-bit rule for vector blocks. Parameterised tests run each kernel on random
 * and known pixels in padded frames, comparing the output with the rules restated here and looking
 * for stray writes. Separate tests cover the head of AVX2 rows, the choice of kernel and its trace
 * line.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/system/cpu_info.h"
#include "media/rgb_to_yuv_kernels.h"
#include "media/testing/pixel_conversion_trace.h"
#include "media/testing/yuv_triple.h"

namespace vopa {
namespace {

struct KernelCase {
    const char* name;
    RgbToYuvKernel kernel;
    uint64_t feature;  // 0: any processor
    uint64_t block;    // pixels per block; 0 for the scalar kernel
};

// Found by GoogleTest through argument-dependent lookup, so a failure shows the kernel's name
// instead of the struct's raw bytes.
void PrintTo(const KernelCase& kernel, std::ostream* out) { *out << kernel.name; }

const KernelCase kKernels[] = {
    {"AVX2", ConvertBGRATo444_AVX2, CPUInfo::kAVX2, 32},
    {"SSSE3", ConvertBGRATo444_SSSE3, CPUInfo::kSSSE3, 16},
    {"C", ConvertBGRATo444_C, 0, 0},
};

using Yuv = testing::YuvTriple;
using testing::kAllRgbToYuvRecords;

// Results stay uncast, so a sum outside the byte range would show as a mismatch with the stored
// byte.
Yuv ScalarRule(const RgbToYuvCoefficients& c, int b, int g, int r) {
    const uint8_t* k = c.k8;
    return {(k[0] * r + k[1] * g + k[2] * b + 127) >> 8, (k[5] * b - k[4] * g - k[3] * r + 32895) >> 8,
            (k[6] * r - k[7] * g - k[8] * b + 32895) >> 8};
}

// Reads the narrow weights for the AVX2 kernel too, so the wide table has to hold the same values.
// Alpha is left out, which means its weight must have no effect in the kernels.
Yuv BlockRule(const RgbToYuvCoefficients& c, int b, int g, int r) {
    auto sum = [&](int plane) {
        const int8_t* group = c.k7narrow[plane];
        return group[0] * b + group[1] * g + group[2] * r;
    };
    return {(sum(0) + 63) >> 7, (sum(1) + 16447) >> 7, (sum(2) + 16447) >> 7};
}

// Which rule pixel x of a row of `width` takes in a kernel with `block`.
bool TakesScalarRule(uint64_t x, uint64_t width, uint64_t block) {
    if (block == 0) return true;
    // Mirrors the kernels' own split. For width 70, a block of 32 gives a head of 6, so pixels 0
    // to 5 are scalar and two blocks follow.
    const uint64_t head = width >= block ? width % block : width;
    return x < head;
}

bool Supported(const KernelCase& kernel) { return kernel.feature == 0 || CPUInfo::HasFeature(kernel.feature); }

// A picture with padded rows; the destination planes start as kUntouched.
struct Frame {
    static constexpr uint8_t kUntouched = 0xA5;
    // In pixels. It makes strides differ from widths, so a kernel that advances by width fails,
    // and it starts rows at varying alignments: a 32-pixel row has a source stride of 156 bytes.
    static constexpr uint64_t kPadding = 7;

    // The spare row catches writes below the picture and keeps the buffers non-empty at height 0.
    // The buffer sizes use the strides, which must stay declared before the buffers.
    Frame(uint64_t width, uint64_t height)
        : width(width),
          height(height),
          srcStride(4 * width + 4 * kPadding),
          dstStride(width + kPadding),
          src(srcStride * (height + 1)),
          planes{std::vector<uint8_t>(dstStride * (height + 1), kUntouched),
                 std::vector<uint8_t>(dstStride * (height + 1), kUntouched),
                 std::vector<uint8_t>(dstStride * (height + 1), kUntouched)} {}

    void Convert(RgbToYuvKernel kernel, const RgbToYuvCoefficients& coefficients) {
        kernel(src.data(), srcStride, planes[0].data(), dstStride, planes[1].data(), dstStride, planes[2].data(),
               dstStride, coefficients, width, height);
    }
    void SetPixel(uint64_t x, uint64_t row, int b, int g, int r, int a) {
        uint8_t* pixel = &src[row * srcStride + 4 * x];
        pixel[0] = static_cast<uint8_t>(b);
        pixel[1] = static_cast<uint8_t>(g);
        pixel[2] = static_cast<uint8_t>(r);
        pixel[3] = static_cast<uint8_t>(a);
    }
    const uint8_t* Pixel(uint64_t x, uint64_t row) const { return &src[row * srcStride + 4 * x]; }
    // Also valid for padding columns and the spare row, which is how stray writes are found.
    Yuv Output(uint64_t x, uint64_t row) const {
        const uint64_t at = row * dstStride + x;
        return {planes[0][at], planes[1][at], planes[2][at]};
    }

    uint64_t width;
    uint64_t height;
    uint64_t srcStride;
    uint64_t dstStride;
    std::vector<uint8_t> src;
    std::vector<uint8_t> planes[3];
};

class BGRATo444KernelTest : public ::testing::TestWithParam<KernelCase> {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, where an unsupported instruction
        // would end the whole process.
        if (!Supported(GetParam())) GTEST_SKIP() << "this processor cannot run the " << GetParam().name << " kernel";
    }
};

TEST_P(BGRATo444KernelTest, FollowsItsRulesOnRandomPixels) {
    const KernelCase& kernel = GetParam();
    // A fixed seed makes a failure repeatable.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const RgbToYuvCoefficients* record : kAllRgbToYuvRecords) {
        // Up to 70 covers empty rows, rows shorter than a block, exact multiples, and two AVX2 or
        // four SSSE3 blocks behind a head of 6.
        for (uint64_t width = 0; width <= 70; ++width) {
            for (uint64_t height : {0, 1, 3}) {
                SCOPED_TRACE(::testing::Message() << width << "x" << height);
                Frame frame(width, height);
                for (auto& value : frame.src) value = static_cast<uint8_t>(byte(random));
                frame.Convert(kernel.kernel, *record);
                // Goes one row past the picture, and the inner loop runs to the stride, so both
                // the spare row and the padding are checked.
                for (uint64_t row = 0; row <= height; ++row) {
                    for (uint64_t x = 0; x < frame.dstStride; ++x) {
                        if (row >= height || x >= width) {
                            ASSERT_EQ(frame.Output(x, row),
                                      (Yuv{Frame::kUntouched, Frame::kUntouched, Frame::kUntouched}))
                                << "wrote outside the picture at " << x << ", " << row;
                            continue;
                        }
                        const uint8_t* p = frame.Pixel(x, row);
                        const Yuv expected = TakesScalarRule(x, width, kernel.block)
                                                 ? ScalarRule(*record, p[0], p[1], p[2])
                                                 : BlockRule(*record, p[0], p[1], p[2]);
                        ASSERT_EQ(frame.Output(x, row), expected) << "pixel " << x << ", " << row;
                    }
                }
            }
        }
    }
}

TEST_P(BGRATo444KernelTest, ConvertsKnownColoursByItsRule) {
    const KernelCase& kernel = GetParam();
    // White in BT.709 separates the rules. Its luma weights sum to 255 at 8 bits, giving (255 *
    // 255 + 127) >> 8 = 254, but to 127 at 7 bits, giving (255 * 127 + 63) >> 7 = 253.
    const struct {
        const RgbToYuvCoefficients* record;
        int b, g, r;
        Yuv scalar;
        Yuv block;
    } cases[] = {
        {&kRgbToYuvBT709, 255, 255, 255, {254, 129, 128}, {253, 128, 128}},
        {&kRgbToYuvBT709, 0, 0, 0, {0, 128, 128}, {0, 128, 128}},
        {&kRgbToYuvBT601, 255, 255, 255, {254, 128, 128}, {255, 130, 130}},
        {&kRgbToYuvBT601, 128, 128, 128, {127, 128, 128}, {128, 129, 129}},
        {&kRgbToYuvBT2020, 0, 0, 255, {67, 92, 255}, {66, 92, 255}},
    };
    for (const auto& c : cases) {
        // One whole block for the block kernels.
        Frame frame(kernel.block ? kernel.block : 1, 1);
        // Full alpha, so any leak of the fourth byte into a sum would change the result.
        for (uint64_t x = 0; x < frame.width; ++x) frame.SetPixel(x, 0, c.b, c.g, c.r, 255);
        frame.Convert(kernel.kernel, *c.record);
        for (uint64_t x = 0; x < frame.width; ++x) {
            ASSERT_EQ(frame.Output(x, 0), kernel.block ? c.block : c.scalar)
                << c.b << "," << c.g << "," << c.r << " at " << x;
        }
    }
}

// The kernel name becomes the test's suffix, so it must be unique and made of characters
// GoogleTest accepts in names.
INSTANTIATE_TEST_SUITE_P(Kernels, BGRATo444KernelTest, ::testing::ValuesIn(kKernels),
                         [](const ::testing::TestParamInfo<KernelCase>& info) { return std::string(info.param.name); });

TEST(BGRATo444AVX2Test, TakesTheScalarRuleForTheRowsHead) {
    if (!CPUInfo::HasFeature(CPUInfo::kAVX2)) GTEST_SKIP() << "this processor has no AVX2";
    const Yuv scalarWhite{254, 129, 128};
    const Yuv blockWhite{253, 128, 128};
    // Width 40 leaves 40 % 32 = 8 scalar pixels, 20 is too short for a block, and multiples of 32
    // have no head.
    for (const auto& [width, scalarPixels] : {std::pair<uint64_t, uint64_t>{40, 8}, {20, 20}, {32, 0}, {64, 0}}) {
        Frame frame(width, 2);
        // Two rows show that the head is taken afresh at the start of each row.
        for (uint64_t row = 0; row < 2; ++row) {
            for (uint64_t x = 0; x < width; ++x) frame.SetPixel(x, row, 255, 255, 255, 0);
        }
        frame.Convert(ConvertBGRATo444_AVX2, kRgbToYuvBT709);
        for (uint64_t row = 0; row < 2; ++row) {
            for (uint64_t x = 0; x < width; ++x) {
                EXPECT_EQ(frame.Output(x, row), x < scalarPixels ? scalarWhite : blockWhite)
                    << "width " << width << ", pixel " << x;
            }
        }
    }
}

TEST(BGRATo444ChoiceTest, ChoosesTheWidestKernelTheProcessorHas) {
    const struct {
        // The flags are passed in directly, so all four combinations are tested on any processor,
        // even ones it does not have.
        bool avx2;
        bool ssse3;
        RgbToYuvKernel kernel;
        std::string traceText;
    } cases[] = {
        {true, true, ConvertBGRATo444_AVX2, "BGRATo444 AVX2"},
        {true, false, ConvertBGRATo444_AVX2, "BGRATo444 AVX2"},
        {false, true, ConvertBGRATo444_SSSE3, "BGRATo444 SSSE3"},
        {false, false, ConvertBGRATo444_C, "BGRATo444 C"},
    };
    for (const auto& c : cases) {
        const BGRATo444Path path = SelectBGRATo444Path(c.avx2, c.ssse3);
        EXPECT_EQ(path.kernel, c.kernel) << c.traceText;
        EXPECT_EQ(path.traceText, c.traceText);
    }
}

TEST(BGRATo444ChoiceTest, ConvertNamesAndRunsTheKernelOfThisProcessor) {
    const BGRATo444Path path =
        SelectBGRATo444Path(CPUInfo::HasFeature(CPUInfo::kAVX2), CPUInfo::HasFeature(CPUInfo::kSSSE3));
    // Width 37 leaves a head of 5 for both vector kernels, so a run mixes scalar and block pixels.
    Frame chosen(37, 2);
    Frame expected(37, 2);
    std::mt19937 random(7);
    // Both frames get the same bytes, leaving the kernel call as the sole difference.
    for (size_t i = 0; i < chosen.src.size(); ++i) chosen.src[i] = expected.src[i] = static_cast<uint8_t>(random());
    expected.Convert(path.kernel, kRgbToYuvBT601);
    {
        // Lives in its own scope so that tracing has ended before the quiet conversion below.
        const testing::PixelConversionTrace trace;
        chosen.Convert(ConvertBGRATo444, kRgbToYuvBT601);
        EXPECT_EQ(trace.texts(), std::vector<std::string>{path.traceText});
    }
    // Compares whole buffers, padding and spare row included.
    for (int plane = 0; plane < 3; ++plane) EXPECT_EQ(chosen.planes[plane], expected.planes[plane]);
    // Without trace level nothing is logged.
    const testing::InstanceCapture quiet;
    chosen.Convert(ConvertBGRATo444, kRgbToYuvBT601);
    EXPECT_TRUE(quiet.entries().empty());
}

}  // namespace
}  // namespace vopa
