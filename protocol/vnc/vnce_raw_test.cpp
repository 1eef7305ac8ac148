/*
 * Checks the raw and copy-rectangle decoders on a 16 x 8 framebuffer of 32-bit pixels. Most tests
 * feed a hand-built server message through a test connection, then compare the framebuffer, the
 * reported rectangles and the bytes consumed. One test calls the raw decoder directly to reach
 * packed pixels and the palette override. The copy tests reuse the raw fixture and compute their
 * expected picture before feeding the message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/vnc/vnce_decoders.h"
#include "protocol/vnc/vnce_dispatch.h"
#include "protocol/vnc/vnce_test_updates.h"

namespace vopa {
namespace {

using testing::Pixel;
using testing::RecordedRect;
using testing::RectHeader;
using testing::UpdateHeader;
using testing::VncTestConnection;

class RawTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on a
    // connected session.
    void SetUp() override { ASSERT_TRUE(testing::ConnectForUpdates(connection, 16, 8, kVnc32BitRGBA, 32)); }

    uint32_t At(int x, int y) const { return connection.callbacks.framebuffer[y * 16 + x]; }

    VncTestConnection connection;
};

// Six pixels form two rows of three at (2, 3). Each completed row is painted and reported by
// itself, which gives two reports of height 1.
TEST_F(RawTest, BytesArrivingOneAtATimeDecodeOneRowAtATime) {
    const std::string rows = Pixel(0x010203, 4) + Pixel(0x040506, 4) + Pixel(0x070809, 4) + Pixel(0x0A0B0C, 4) +
                             Pixel(0x0D0E0F, 4) + Pixel(0x101112, 4);
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(2, 3, 3, 2, kVncEncodingRaw)), 0);
    const size_t headers = connection.totalConsumed;
    for (size_t i = 0; i < rows.size(); ++i) {
        // The integer division steps only at whole rows: i = 10 gives 11 / 12 * 12 = 0, and i = 11
        // gives 12.
        ASSERT_GE(connection.Feed(rows.substr(i, 1)), 0);
        // Nothing is consumed until a whole row of 12 bytes is there.
        EXPECT_EQ(connection.totalConsumed - headers, (i + 1) / 12 * 12) << i;
    }
    EXPECT_EQ(connection.callbacks.updatedRects,
              (std::vector<RecordedRect>{{2, 3, 3, 1}, {2, 4, 3, 1}}));
    EXPECT_EQ(At(2, 3), 0x010203u);
    EXPECT_EQ(At(4, 3), 0x070809u);
    EXPECT_EQ(At(4, 4), 0x101112u);
    // The rectangle covers columns 2 to 4, so column 5 must keep its initial zero.
    EXPECT_EQ(At(5, 4), 0u);
    EXPECT_EQ(connection.context.state, kVncConnected);
}

// The 2 x 3 pixels of 4 bytes are exactly the 24 bytes fed, so the decoder takes all three rows in
// one pass of its loop.
TEST_F(RawTest, RowsPresentTogetherAreOneBatchAndOneReport) {
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(0, 0, 2, 3, kVncEncodingRaw) + std::string(24, '\x7F')), 0);
    EXPECT_EQ(connection.callbacks.updatedRects, (std::vector<RecordedRect>{{0, 0, 2, 3}}));
    EXPECT_EQ(At(1, 2), 0x7F7F7F7Fu);
}

// Neither rectangle carries pixel bytes. The second starts at (16, 8), just past the last pixel,
// and must still finish because it has no area.
TEST_F(RawTest, EmptyRectanglesFinishAtOnce) {
    ASSERT_GE(connection.Feed(UpdateHeader(2) + RectHeader(0, 0, 0, 5, kVncEncodingRaw) +
                              RectHeader(16, 8, 0, 0, kVncEncodingRaw)),
              0);
    EXPECT_EQ(connection.context.state, kVncConnected);
}

TEST_F(RawTest, PackedRowsArePaddedToWholeBytesAndUseThePaletteOverride) {
    const uint32_t palette[2] = {0x00000011, 0x00000022};
    RawDecoderState& raw = connection.context.decoders.raw;
    // Init resets the override to null, so the palette has to be assigned after it.
    vnce_raw_init(&raw, VnceRect{0, 0, 9, 2, 0});
    raw.paletteOverride = palette;
    // Nine 1-bit pixels need two bytes a row. The highest bit is the leftmost pixel, and the ninth
    // pixel is the top bit of the second byte.
    const uint8_t rows[] = {0b10000000, 0b10000000, 0b01000000, 0b00000000};
    size_t consumed = 0;
    // Three bytes hold one row and half of the next, so 2 are consumed and the third is offered
    // again below.
    EXPECT_EQ(vnce_raw(kVnc32BitRGBA, kVnc1BitIndexed, &connection.context, rows, 3, &consumed, false), kVnceMore);
    EXPECT_EQ(consumed, 2u);
    EXPECT_EQ(vnce_raw(kVnc32BitRGBA, kVnc1BitIndexed, &connection.context, rows + 2, 2, &consumed, false),
              kVnceFinished);
    // The count restarts at zero in each call, so this is the second row alone.
    EXPECT_EQ(consumed, 2u);
    EXPECT_EQ(At(0, 0), 0x22u);
    EXPECT_EQ(At(1, 0), 0x11u);
    EXPECT_EQ(At(8, 0), 0x22u);
    EXPECT_EQ(At(1, 1), 0x22u);
    EXPECT_EQ(At(8, 1), 0x11u);
    // The seven padding bits at the end of a row paint nothing.
    EXPECT_EQ(At(9, 0), 0u);
    EXPECT_TRUE(connection.callbacks.updatedRects.empty());
}

TEST_F(RawTest, IndexedPixelsWithoutAnOverrideUseTheColourMap) {
    connection.context.colourMap[3] = 0x00ABCDEF;
    connection.context.inputFormat = kVnc8BitIndexed;
    // The pixel size is changed along with the input format, so that the one byte fed is a whole
    // pixel.
    connection.context.pixelFormat.bitsPerPixel = 8;
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(0, 0, 1, 1, kVncEncodingRaw) + "\x03"), 0);
    EXPECT_EQ(At(0, 0), 0x00ABCDEFu);
}

class CopyRectTest : public RawTest {
protected:
    void Paint() {
        for (size_t i = 0; i < connection.callbacks.framebuffer.size(); ++i) {
            // The multiplier is odd, so the truncated products differ for all 128 pixels and a
            // pixel copied from the wrong place shows up.
            connection.callbacks.framebuffer[i] = static_cast<uint32_t>(i * 2654435761u);
        }
    }
    // The framebuffer after copying through a temporary.
    std::vector<uint32_t> CopiedThroughATemporary(int sx, int sy, int dx, int dy, int w, int h) const {
        std::vector<uint32_t> picture = connection.callbacks.framebuffer;
        std::vector<uint32_t> temporary;
        for (int y = 0; y < h; ++y) {
            // The whole source is read before anything is written, so overlap cannot affect the
            // expected picture.
            for (int x = 0; x < w; ++x) temporary.push_back(picture[(sy + y) * 16 + sx + x]);
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) picture[(dy + y) * 16 + dx + x] = temporary[y * w + x];
        }
        return picture;
    }
};

TEST_F(CopyRectTest, OverlappingCopiesGiveThePictureOfACopyThroughATemporary) {
    struct Move {
        int sx, sy, dx, dy, w, h;
    };
    // The moves go down, up, right, left and diagonally, each overlapping its source, so no single
    // copying order suits them all. The last one ends at 4 + 12 = 16 and 3 + 5 = 8, exactly the
    // framebuffer's corner.
    for (const Move& m : {Move{0, 0, 0, 1, 5, 4}, Move{0, 1, 0, 0, 5, 4}, Move{0, 0, 1, 0, 5, 4},
                          Move{2, 0, 0, 0, 5, 4}, Move{3, 2, 4, 3, 12, 5}}) {
        Paint();
        const std::vector<uint32_t> expected = CopiedThroughATemporary(m.sx, m.sy, m.dx, m.dy, m.w, m.h);
        connection.callbacks.updatedRects.clear();
        ASSERT_GE(connection.Feed(UpdateHeader(1) +
                                  RectHeader(uint16_t(m.dx), uint16_t(m.dy), uint16_t(m.w), uint16_t(m.h),
                                             kVncEncodingCopyRect) +
                                  testing::U16(uint16_t(m.sx)) + testing::U16(uint16_t(m.sy))),
                  0);
        EXPECT_EQ(connection.callbacks.framebuffer, expected) << m.sx << "," << m.sy << " -> " << m.dx << "," << m.dy;
        EXPECT_EQ(connection.callbacks.updatedRects, (std::vector<RecordedRect>{{m.dx, m.dy, m.w, m.h}}));
    }
}

// The source starts at column 13 and is 4 wide, so it would end at 17 in a framebuffer 16 wide.
TEST_F(CopyRectTest, ASourceOutsideTheFramebufferFails) {
    EXPECT_LT(connection.Feed(UpdateHeader(1) + RectHeader(0, 0, 4, 4, kVncEncodingCopyRect) + testing::U16(13) +
                              testing::U16(0)),
              0);
    EXPECT_TRUE(connection.callbacks.updatedRects.empty());
}

// The source position is two 16-bit numbers. Three of their bytes must stay pending, and the last
// byte, the low half of y = 1, completes the copy.
TEST_F(CopyRectTest, WaitsForItsFourBytes) {
    Paint();
    const std::vector<uint32_t> expected = CopiedThroughATemporary(1, 1, 0, 0, 2, 2);
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(0, 0, 2, 2, kVncEncodingCopyRect) + testing::U16(1) +
                              testing::Bytes({0})),
              0);
    EXPECT_EQ(connection.pending.size(), 3u);
    ASSERT_GE(connection.Feed("\x01"), 0);
    EXPECT_EQ(connection.callbacks.framebuffer, expected);
}

}  // namespace
}  // namespace vopa
