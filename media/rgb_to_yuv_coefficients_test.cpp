/*
 * Compares each coefficient record with a second, hand-written copy of its numbers, then checks
 * which record a matrix code selects. A coefficient changed in the source therefore has to be
 * changed here as well.
 */
#include "media/rgb_to_yuv_coefficients.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "media/color_space.h"

namespace vopa {
namespace {

// Expected contents of one record, with each k7 group written once; Repeated expands it to vector
// length.
struct RecordValues {
    const RgbToYuvCoefficients* record;
    std::array<float, 9> kf;
    std::array<int, 9> k8;
    std::array<std::array<int, 3>, 3> k7;  // blue, green, red for Y, U, V
};

const RecordValues kRecordValues[] = {
    {&kRgbToYuvBT601,
     {0.299f, 0.587f, 0.114f, -0.168736f, -0.331264f, 0.5f, 0.5f, -0.418668f, -0.081312f},
     {76, 150, 29, 43, 85, 128, 128, 107, 21},
     {{{15, 75, 38}, {64, -42, -21}, {-10, -53, 64}}}},
    {&kRgbToYuvBT709,
     {0.2126f, 0.7152f, 0.0722f, -0.1146f, -0.3854f, 0.5f, 0.5f, -0.4542f, -0.0458f},
     {54, 183, 18, 29, 98, 128, 128, 116, 12},
     {{{9, 91, 27}, {64, -49, -15}, {-6, -58, 64}}}},
    {&kRgbToYuvBT2020,
     {0.2627f, 0.678f, 0.0593f, -0.1396f, -0.3604f, 0.5f, 0.5f, -0.46f, -0.0402f},
     {67, 173, 15, 36, 92, 128, 128, 118, 10},
     {{{8, 86, 33}, {64, -46, -18}, {-5, -59, 64}}}},
};

// Appends the group and its zero alpha weight, four values a time, so 8 repeats match the 32-byte
// vectors and 4 the 16-byte ones.
std::vector<int> Repeated(const std::array<int, 3>& group, int times) {
    std::vector<int> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), {group[0], group[1], group[2], 0});
    return out;
}

TEST(RgbToYuvCoefficientsTest, EachRecordHoldsItsMatrixInEveryForm) {
    for (const auto& values : kRecordValues) {
        const RgbToYuvCoefficients& record = *values.record;
        for (int i = 0; i < 9; ++i) {
            // Exact float comparison holds because both sides come from equal literals with no
            // arithmetic in between.
            EXPECT_EQ(record.kf[i], values.kf[i]) << i;
            EXPECT_EQ(record.k8[i], values.k8[i]) << i;
        }
        for (int plane = 0; plane < 3; ++plane) {
            // Widened to int so that a failure prints numbers instead of characters.
            EXPECT_EQ(std::vector<int>(record.k7wide[plane], record.k7wide[plane] + 32), Repeated(values.k7[plane], 8));
            EXPECT_EQ(std::vector<int>(record.k7narrow[plane], record.k7narrow[plane] + 16),
                      Repeated(values.k7[plane], 4));
        }
        // Rows are 32 bytes long, so an aligned first row means all three are aligned; the same
        // holds for the 16-byte rows below.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(record.k7wide) % 32, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(record.k7narrow) % 16, 0u);
    }
}

// Beside the codes that have a case of their own, the table tries several that must fall back to
// BT.601, among them 14 and the negative -1.
TEST(RgbToYuvCoefficientsTest, TheMatrixCodeAloneChoosesTheRecord) {
    const struct {
        int32_t matrix;
        const RgbToYuvCoefficients* record;
    } cases[] = {
        {1, &kRgbToYuvBT709}, {9, &kRgbToYuvBT2020}, {10, &kRgbToYuvBT2020},
        {6, &kRgbToYuvBT601}, {0, &kRgbToYuvBT601},  {2, &kRgbToYuvBT601},
        {5, &kRgbToYuvBT601}, {14, &kRgbToYuvBT601}, {-1, &kRgbToYuvBT601},
    };
    for (const auto& c : cases) {
        ColorSpaceInfo colorspace;
        colorspace.Matrix = c.matrix;
        // The same in every row, so the matrix code is the only thing that varies.
        colorspace.Range = color_range::kFull;
        // Compares addresses: the selector must return the shared record itself, not an equal
        // copy.
        EXPECT_EQ(&SelectRgbToYuvCoefficients(colorspace), c.record) << c.matrix;
    }
    // The default colour space, used when none is given, must also lead to BT.601.
    EXPECT_EQ(&SelectRgbToYuvCoefficients(ColorSpaceOrDefault(std::nullopt)), &kRgbToYuvBT601);
}

}  // namespace
}  // namespace vopa
