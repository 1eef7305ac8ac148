/*
 * Checks pointer creation, masking, colour counting and outlining on images small enough to write
 * out by hand. Pixels are given as 32-bit values, turned into bytes for Create, and read back
 * through a view as 32-bit values, so expectations list whole pixels in row order. The mask and
 * outline tests compare the complete image, which also catches writes to pixels that should have
 * stayed as they were.
 */
#include "protocol/rd_pointer.h"

#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "media/bitmap_views.h"

namespace vopa {
namespace {

// Repeats the value of kOutlinePixel in rd_pointer.cpp, which is local to that file; the two must
// change together.
constexpr uint32_t kOutline = 0x50666666;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
// Red is the lowest byte, so in memory this pixel is FF 00 00 FF.
constexpr uint32_t kRed = 0xFF0000FF;

// Pixels as little-endian 32-bit values, row by row.
std::vector<uint8_t> Bytes(const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> bytes;
    for (const uint32_t pixel : pixels) {
        for (int byte = 0; byte < 4; ++byte) bytes.push_back(static_cast<uint8_t>(pixel >> (8 * byte)));
    }
    return bytes;
}

// Needs an image with storage, which it dereferences unchecked; tests therefore assert that Create
// succeeded first.
std::vector<uint32_t> PixelsOf(const RDPointer& pointer) {
    const auto view = MakeARGB8Access(*pointer.image.storage(), pointer.image.rect);
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < pointer.image.rect.height; ++y) {
        for (int32_t x = 0; x < pointer.image.rect.width; ++x) {
            const uint8_t* p = view->Data() + y * view->Stride() + x * 4;
            pixels.push_back(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
        }
    }
    return pixels;
}

TEST(RDPointerTest, CreateCopiesPixelsHotspotAndScale) {
    // The third pixel is transparent but has colour bytes, to show that Create copies them instead
    // of clearing them.
    const auto bytes = Bytes({kBlack, kRed, 0x00123456, kWhite});
    const auto pointer = RDPointer::Create({2, 2}, {1, 0}, 1.5, bytes);
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->image.rect, (Rect{0, 0, 2, 2}));
    EXPECT_EQ(pointer->image.storage()->GetPixelFormat(), PixelFormat::k32BitRGBA);
    EXPECT_THAT(PixelsOf(*pointer), ::testing::ElementsAre(kBlack, kRed, 0x00123456u, kWhite));
    EXPECT_EQ(pointer->hotspot, (Point{1, 0}));
    EXPECT_FLOAT_EQ(pointer->image.scale, 1.5f);
}

TEST(RDPointerTest, CreateWithNeitherPixelsNorMaskIsClear) {
    const auto pointer = RDPointer::Create({3, 2}, {0, 0}, 1.0);
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->image.rect, (Rect{0, 0, 3, 2}));
    EXPECT_THAT(PixelsOf(*pointer), ::testing::Each(0u));
}

TEST(RDPointerTest, CreateRefusesShortPixelsAndUnstorableSizes) {
    // Three pixels are 12 bytes, where a 2 x 2 image needs 16.
    const auto bytes = Bytes({kBlack, kBlack, kBlack});
    EXPECT_FALSE(RDPointer::Create({2, 2}, {0, 0}, 1.0, bytes));
    // With no pixels given, the length check is not reached; the refusal comes from the storage
    // that cannot be made for a negative width.
    EXPECT_FALSE(RDPointer::Create({-1, 2}, {0, 0}, 1.0));
}

TEST(RDPointerTest, MaskSetsOnlyAlphaMostSignificantBitFirst) {
    // Row 0: 1 0 1; row 1: 0 1 0.
    const std::vector<uint8_t> mask{0b1010'0000, 0b0100'0000};
    // Mixes alphas that the mask must raise and lower. Pixel 0 has alpha 0 and mask bit 1, so it
    // becomes 0xFF112233; pixel 3 has alpha 0x7F and mask bit 0, so it becomes 0x00000001.
    const auto bytes = Bytes({0x00112233, 0xFF112233, 0x80445566, 0x7F000001, 0x00000002, 0xFF000003});
    const auto pointer = RDPointer::Create({3, 2}, {0, 0}, 1.0, bytes, mask);
    ASSERT_TRUE(pointer);
    EXPECT_THAT(PixelsOf(*pointer),
                ::testing::ElementsAre(0xFF112233u, 0x00112233u, 0xFF445566u, 0x00000001u, 0xFF000002u, 0x00000003u));
}

TEST(RDPointerTest, MaskWiderThanTheImageTouchesOnlyItsColumns) {
    auto pointer = RDPointer::Create({2, 2}, {0, 0}, 1.0);
    ASSERT_TRUE(pointer);
    // Ten columns wide: two bytes a row, every bit set.
    const std::vector<uint8_t> mask{0xFF, 0xC0, 0x40, 0x00};
    pointer->ApplyMask(mask, 10, 2);
    // Row 1 starts at mask byte 2, 0x40: bit 7 is clear and bit 6 is set, so just its second pixel
    // turns opaque. Stepping by the image's width instead of the mask's would read 0xC0 there and
    // set both.
    EXPECT_THAT(PixelsOf(*pointer), ::testing::ElementsAre(0xFF000000u, 0xFF000000u, 0u, 0xFF000000u));
}

TEST(RDPointerTest, MaskShorterThanItsRowsLeavesTheMissingRows) {
    auto pointer = RDPointer::Create({2, 2}, {0, 0}, 1.0);
    ASSERT_TRUE(pointer);
    // One byte at one byte a row holds row 0 alone, so row 1 keeps the zeros from Create.
    pointer->ApplyMask(std::vector<uint8_t>{0xC0}, 2, 2);
    EXPECT_THAT(PixelsOf(*pointer), ::testing::ElementsAre(0xFF000000u, 0xFF000000u, 0u, 0u));
}

struct ColourCase {
    std::vector<uint32_t> pixels;
    bool twoColours;
};

class RDPointerColoursTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(RDPointerColoursTest, CountsOnlyOpaqueColours) {
    const auto bytes = Bytes(GetParam().pixels);
    // Lays the listed pixels out as a single row, so the width is their count.
    const auto pointer = RDPointer::Create({static_cast<int32_t>(GetParam().pixels.size()), 1}, {0, 0}, 1.0, bytes);
    ASSERT_TRUE(pointer);
    EXPECT_EQ(pointer->HasAtMostTwoColours(), GetParam().twoColours);
}

// The first case has no opaque pixel at all and still counts as at most two colours.
INSTANTIATE_TEST_SUITE_P(Images, RDPointerColoursTest,
                         ::testing::Values(ColourCase{{0, 0}, true}, ColourCase{{kBlack}, true},
                                           ColourCase{{kBlack, kWhite, kBlack, kWhite}, true},
                                           ColourCase{{kBlack, kWhite, kRed}, false},
                                           // Transparent pixels have no colour, whatever their bytes say.
                                           ColourCase{{kBlack, kWhite, 0x000000FF}, true},
                                           // The colour is compared without its alpha.
                                           ColourCase{{kBlack, 0x80000000, kWhite}, true}));

// A pointer built without Create has no RGBA storage to view, and the answer must then be false,
// not the true that an image without opaque pixels gets.
TEST(RDPointerTest, PointerWithoutReadablePixelsIsNotTwoColour) {
    RDPointer pointer;
    EXPECT_FALSE(pointer.HasAtMostTwoColours());
}

TEST(RDPointerTest, OutlineOfOneBlackPixelIsAGreyRing) {
    const auto bytes = Bytes({kBlack});
    auto pointer = RDPointer::Create({1, 1}, {0, 0}, 2.0, bytes);
    ASSERT_TRUE(pointer);
    pointer->AddOutline();
    EXPECT_EQ(pointer->image.rect, (Rect{0, 0, 3, 3}));
    // The source pixel lands at the centre, index 4. The eight positions around it lie outside the
    // source, read as transparent and touch the black pixel, so each becomes outline.
    EXPECT_THAT(PixelsOf(*pointer), ::testing::ElementsAre(kOutline, kOutline, kOutline, kOutline, kBlack, kOutline,
                                                           kOutline, kOutline, kOutline));
    // The hotspot moves by one each way, so it still marks the black pixel.
    EXPECT_EQ(pointer->hotspot, (Point{1, 1}));
    EXPECT_FLOAT_EQ(pointer->image.scale, 2.0f);
}

TEST(RDPointerTest, OutlineFillsTransparentPixelsNextToOpaqueOnesOnly) {
    // One opaque pixel at the left of a 4 x 1 image with a transparent
    // coloured pixel beside it and two far away.
    const auto bytes = Bytes({kWhite, 0x00ABCDEF, 0x00ABCDEF, 0x00ABCDEF});
    auto pointer = RDPointer::Create({4, 1}, {2, 0}, 1.0, bytes);
    ASSERT_TRUE(pointer);
    pointer->AddOutline();
    EXPECT_EQ(pointer->image.rect, (Rect{0, 0, 6, 3}));
    // In the middle row, target x 2 is source x 1, next to the white pixel, so the outline
    // replaces its colour bytes. Target x 3 is source x 2, whose neighbours are transparent, so
    // 0x00ABCDEF stays. Target x 5 lies outside the source and is 0.
    EXPECT_THAT(PixelsOf(*pointer),
                ::testing::ElementsAre(kOutline, kOutline, kOutline, 0u, 0u, 0u,                 //
                                       kOutline, kWhite, kOutline, 0x00ABCDEFu, 0x00ABCDEFu, 0u,  //
                                       kOutline, kOutline, kOutline, 0u, 0u, 0u));
    EXPECT_EQ(pointer->hotspot, (Point{3, 1}));
}

}  // namespace
}  // namespace vopa
