/*
 * Pins the exact results of the pixel conversions, rounding included. Two parameterised suites run
 * rows and single values through tables of cases, and plain tests cover the 5-bit expansion,
 * strided fills, pixel reading and the size helpers. Indexed cases share one synthetic palette,
 * whose entries P() recomputes for the expected values.
 */
#include "protocol/vnc/vnce_pixel_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "protocol/vnc/vnce_pixel_size.h"

namespace vopa {
namespace {

std::array<uint32_t, 256> TestPalette() {
    std::array<uint32_t, 256> palette{};
    // Entries all differ, so a wrong index shows up, and their top byte is not zero, so an entry
    // that lost its fourth byte would show up too. Entry 5 is 0xA0050A0F.
    for (uint32_t i = 0; i < 256; ++i) palette[i] = 0xA0000000u | i * 0x010203u;
    return palette;
}

// One source row with its expected pixels for both framebuffer formats. Both expected lists must
// hold `pixels` entries, as they are compared with the whole converted row.
struct RowCase {
    const char* name;
    int32_t inputFormat;
    std::vector<uint8_t> source;
    uint32_t pixels;
    std::vector<uint32_t> intoRgba;  // palette indices are written as P(i)
    std::vector<uint32_t> intoBgra;
};

// Must stay the same formula as TestPalette, or the indexed cases compare against the wrong
// entries.
constexpr uint32_t P(uint32_t index) { return 0xA0000000u | index * 0x010203u; }

class RowConversionTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowConversionTest, ConvertsIntoBothFramebufferFormats) {
    const RowCase& c = GetParam();
    const auto palette = TestPalette();
    // The same source is converted twice, with a fresh output row each time, so the second pass
    // can't succeed on leftovers of the first.
    for (const auto& [format, expected] : {std::pair{kVnc32BitRGBA, c.intoRgba}, std::pair{kVnc32BitBGRA, c.intoBgra}}) {
        // One pixel more than converted, to see that nothing is written past the row.
        std::vector<uint32_t> row(c.pixels + 1, 0xDEADBEEF);
        vnce_convert_row(reinterpret_cast<uint8_t*>(row.data()), format, c.source.data(), c.inputFormat,
                         palette.data(), c.pixels);
        // The output bytes are compared as uint32_t values. Since the conversion stores the low
        // byte first, the expected numbers hold on a little-endian host.
        EXPECT_EQ(std::vector<uint32_t>(row.begin(), row.end() - 1), expected) << c.name << " into " << format;
        EXPECT_EQ(row.back(), 0xDEADBEEF) << c.name;
    }
}

// Source bytes are in stream order, low byte first: {0x00, 0x68} is 0x6800, or 26 << 10, and
// {0x60, 0x01} is 0x0160, or 11 << 5. The 16-bit indexed case puts 0xEE in its second byte to show
// that it is ignored. The two 32-bit cases show the fourth byte, 0x44, kept by a plain copy and
// cleared when red and blue are exchanged.
INSTANTIATE_TEST_SUITE_P(
    EveryInputFormat, RowConversionTest,
    ::testing::Values(
        // Nine 1-bit pixels end inside the second byte.
        RowCase{"1bit", kVnc1BitIndexed, {0b10100000, 0b10000000}, 9,
                {P(1), P(0), P(1), P(0), P(0), P(0), P(0), P(0), P(1)},
                {P(1), P(0), P(1), P(0), P(0), P(0), P(0), P(0), P(1)}},
        RowCase{"2bit", kVnc2BitIndexed, {0b00011011, 0b11000000}, 5, {P(0), P(1), P(2), P(3), P(3)},
                {P(0), P(1), P(2), P(3), P(3)}},
        RowCase{"4bit", kVnc4BitIndexed, {0x12, 0x3F}, 3, {P(1), P(2), P(3)}, {P(1), P(2), P(3)}},
        RowCase{"8bit", kVnc8BitIndexed, {5, 200}, 2, {P(5), P(200)}, {P(5), P(200)}},
        RowCase{"16bit indexed", kVnc16BitIndexed, {7, 0xEE, 255, 1}, 2, {P(7), P(255)}, {P(7), P(255)}},
        // Red 26 expands to 213; all ones to white.
        RowCase{"555", kVnc16BitRGB555, {0x00, 0x68, 0xFF, 0x7F}, 2, {0x00D50000, 0x00FFFFFF},
                {0x000000D5, 0x00FFFFFF}},
        // White, the 6-bit green 11 (44 under the table rule), red 31.
        RowCase{"565", kVnc16BitRGB565, {0xFF, 0xFF, 0x60, 0x01, 0x00, 0xF8}, 3,
                {0x00FFFFFF, 0x00002C00, 0x00FF0000}, {0x00FFFFFF, 0x00002C00, 0x000000FF}},
        RowCase{"24 rgb", kVnc24BitRGB, {0x11, 0x22, 0x33}, 1, {0x00332211}, {0x00112233}},
        RowCase{"24 bgr", kVnc24BitBGR, {0x33, 0x22, 0x11}, 1, {0x00332211}, {0x00112233}},
        RowCase{"32 rgba", kVnc32BitRGBA, {0x11, 0x22, 0x33, 0x44}, 1, {0x44332211}, {0x00112233}},
        RowCase{"32 bgra", kVnc32BitBGRA, {0x11, 0x22, 0x33, 0x44}, 1, {0x00112233}, {0x44332211}}));

// A single value and its conversion; unlike RowCase, each case names its own framebuffer format,
// so formats that are not 32-bit can be tried as well.
struct PixelCase {
    uint32_t value;
    int32_t inputFormat;
    int32_t framebufferFormat;
    uint32_t expected;
};

class PixelConversionTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PixelConversionTest, ConvertsOneValue) {
    const PixelCase& c = GetParam();
    const auto colourMap = TestPalette();
    EXPECT_EQ(vnce_convert_pixel(c.value, c.inputFormat, c.framebufferFormat, colourMap.data()), c.expected)
        << std::hex << c.value << " from " << c.inputFormat << " into " << c.framebufferFormat;
}

// The value 0x44332211 turns into 0x44112233 here, but into 0x00112233 in the row cases above.
// Both results are expected, so the two exchanges can't be merged without failing one suite. Code
// 99 stands for an input format the conversion does not know.
INSTANTIATE_TEST_SUITE_P(
    Cases, PixelConversionTest,
    ::testing::Values(PixelCase{0xFFFF, kVnc16BitRGB565, kVnc32BitRGBA, 0x00FFFFFF},
                      PixelCase{11u << 5, kVnc16BitRGB565, kVnc32BitRGBA, 44u << 8},
                      PixelCase{26u << 10, kVnc16BitRGB555, kVnc32BitRGBA, 213u << 16},
                      PixelCase{26u << 10, kVnc16BitRGB555, kVnc32BitBGRA, 213u},
                      // Indexed values look up their low byte.
                      PixelCase{0x1234, kVnc16BitIndexed, kVnc32BitRGBA, P(0x34)},
                      PixelCase{0x07, kVnc8BitIndexed, kVnc32BitBGRA, P(7)},
                      // Exchanging red and blue keeps the other two bytes.
                      PixelCase{0x44332211, kVnc32BitRGBA, kVnc32BitBGRA, 0x44112233},
                      PixelCase{0x44332211, kVnc32BitRGBA, kVnc32BitRGBA, 0x44332211},
                      PixelCase{0x332211, kVnc24BitBGR, kVnc32BitRGBA, 0x112233},
                      // Outside the table: equal formats pass, others give 0.
                      PixelCase{0x1234, kVnc16BitRGB565, kVnc16BitRGB565, 0x1234},
                      PixelCase{0x1234, kVnc16BitRGB565, kVnc24BitRGB, 0},
                      PixelCase{0x1234, 99, kVnc32BitRGBA, 0}));

TEST(PixelConversionExpansionTest, FiveBitValuesOfTheTwoSixteenBitFormatsRoundDifferently) {
    const auto colourMap = TestPalette();
    int differing = 0;
    for (uint32_t v = 0; v < 32; ++v) {
        // Neither 16-bit format sets the top byte, so shifting by 16 leaves red alone. Red starts
        // at bit 10 in 555 and at bit 11 in 565.
        const uint32_t red555 = vnce_convert_pixel(v << 10, kVnc16BitRGB555, kVnc32BitRGBA, colourMap.data()) >> 16;
        const uint32_t red565 = vnce_convert_pixel(v << 11, kVnc16BitRGB565, kVnc32BitRGBA, colourMap.data()) >> 16;
        // 555 rounds down and 565 rounds to nearest; for v = 26 that is 213 against 214.
        EXPECT_EQ(red555, v * 255 / 31);
        EXPECT_EQ(red565, static_cast<uint32_t>(static_cast<float>(v) * 8.225806f + 0.5f));
        differing += red555 != red565;
    }
    // Guards against both formats being moved to one common expansion, which would bring the count
    // to 0.
    EXPECT_GT(differing, 0);
}

TEST(PixelFillTest, FillsRowsWithOneConvertedColourAtTheStride) {
    const auto colourMap = TestPalette();
    // Three rows of four pixels. The fill starts at column 1, is two pixels wide and steps 16
    // bytes per row, so columns 0 and 3 must keep their zeros.
    std::vector<uint32_t> rows(3 * 4, 0);
    vnce_fill_rows(reinterpret_cast<uint8_t*>(rows.data() + 1), kVnc32BitBGRA, 4 * 4, 0xF800, kVnc16BitRGB565,
                   colourMap.data(), 2, 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(rows[row * 4 + 0], 0u);
        // 0xF800 is red 31 in 565, which expands to 255 and sits in the lowest byte of a BGRA
        // pixel.
        EXPECT_EQ(rows[row * 4 + 1], 0xFFu);
        EXPECT_EQ(rows[row * 4 + 2], 0xFFu);
        EXPECT_EQ(rows[row * 4 + 3], 0u);
    }
}

TEST(PixelReadTest, ReadsLittleEndianValuesOfThePixelSize) {
    const uint8_t bytes[] = {0x11, 0x22, 0x33, 0x44};
    // The same four bytes serve all reads, so the results show how many of them each format takes.
    EXPECT_EQ(vnce_read_pixel(bytes, kVnc8BitIndexed), 0x11u);
    EXPECT_EQ(vnce_read_pixel(bytes, kVnc16BitRGB565), 0x2211u);
    EXPECT_EQ(vnce_read_pixel(bytes, kVnc24BitBGR), 0x332211u);
    EXPECT_EQ(vnce_read_pixel(bytes, kVnc32BitBGRA), 0x44332211u);
    // A 4-bit pixel has no byte size of its own, so it reads as 0, just like the unknown code 0.
    EXPECT_EQ(vnce_read_pixel(bytes, kVnc4BitIndexed), 0u);
    EXPECT_EQ(vnce_read_pixel(bytes, 0), 0u);
}

TEST(PixelSizeTest, BitsBytesAndPaddedRowSizes) {
    // Each entry is a format code, its bits and its bytes per pixel. Packed formats have a bit
    // size but no byte size, and the unknown codes 0 and 12 have neither.
    const std::vector<std::tuple<int32_t, uint32_t, uint32_t>> sizes = {
        {kVnc1BitIndexed, 1, kVnceUnknownPixelSize},  {kVnc2BitIndexed, 2, kVnceUnknownPixelSize},
        {kVnc4BitIndexed, 4, kVnceUnknownPixelSize},  {kVnc8BitIndexed, 8, 1},
        {kVnc16BitIndexed, 16, 2},                    {kVnc16BitRGB555, 16, 2},
        {kVnc16BitRGB565, 16, 2},                     {kVnc24BitRGB, 24, 3},
        {kVnc24BitBGR, 24, 3},                        {kVnc32BitRGBA, 32, 4},
        {kVnc32BitBGRA, 32, 4},                       {0, kVnceUnknownPixelSize, kVnceUnknownPixelSize},
        {12, kVnceUnknownPixelSize, kVnceUnknownPixelSize},
    };
    for (const auto& [code, bits, bytes] : sizes) {
        EXPECT_EQ(vnce_bits_per_pixel(code), bits) << code;
        EXPECT_EQ(vnce_bytes_per_pixel(code), bytes) << code;
    }
    // Rows are padded to whole bytes before they are multiplied: nine 1-bit pixels take 2 bytes,
    // so three rows take 6, and three 4-bit pixels take 2 bytes, so two rows take 4.
    EXPECT_EQ(vnce_rect_data_size(9, 3, 1), 6u);
    EXPECT_EQ(vnce_rect_data_size(3, 2, 4), 4u);
    // The result is 2^30 bytes, but the same area counted in bits is 2^33, which a 32-bit
    // intermediate could not hold.
    EXPECT_EQ(vnce_rect_data_size(16384, 16384, 32), uint64_t{1} << 30);
}

}  // namespace
}  // namespace vopa
