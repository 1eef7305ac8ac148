/*
 * Checks the RRE, Hextile and ZlibHex decoders by feeding hand-built updates to a test connection
 * with 16-bit 5-6-5 input. The tests then look at the decoded pixels, the reported rectangles and
 * the connection state. Several cut the same update at many places, because a decoder has to
 * resume wherever the input happens to end. The compressed tests keep their deflaters alive
 * between tiles, as the decoder's streams also continue from one tile to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/vnc/vnce_dispatch.h"
#include "protocol/vnc/vnce_test_updates.h"

namespace vopa {
namespace {

using testing::Bytes;
using testing::Pixel;
using testing::RecordedRect;
using testing::RectHeader;
using testing::U16;
using testing::U32;
using testing::UpdateHeader;
using testing::VncTestConnection;

constexpr uint16_t kWidth = 64;
constexpr uint16_t kHeight = 48;

// 5-6-5 pixels as the server sends them, and what they become.
constexpr uint32_t kRed565 = 0xF800;
constexpr uint32_t kGreen565 = 0x07E0;
constexpr uint32_t kBlue565 = 0x001F;
constexpr uint32_t kRed = 0x00FF0000;
constexpr uint32_t kGreen = 0x0000FF00;
constexpr uint32_t kBlue = 0x000000FF;

// Both suites share this fixture through aliases. Its helpers read the member connection, so tests
// that open their own connections copy the framebuffer into it first.
class EncodingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Connect(connection)); }
    // Static and given its connection, so that a test can set up a fresh one for each split.
    static bool Connect(VncTestConnection& c) {
        return testing::ConnectForUpdates(c, kWidth, kHeight, kVnc16BitRGB565, 16);
    }

    uint32_t At(int x, int y) const { return connection.callbacks.framebuffer[y * kWidth + x]; }
    // Counts the pixels of `colour` inside (x, y, w, h) and checks none outside it.
    int CountInside(uint32_t colour, int x, int y, int w, int h) const {
        int inside = 0;
        for (int py = 0; py < kHeight; ++py) {
            for (int px = 0; px < kWidth; ++px) {
                const bool in = px >= x && px < x + w && py >= y && py < y + h;
                // A stray pixel costs 1000, far more than the matches can make up: 42 correct
                // pixels and one outside give -958.
                if (At(px, py) == colour) inside += in ? 1 : -1000;
            }
        }
        return inside;
    }

    VncTestConnection connection;
};

using RreTest = EncodingTest;

// With 16-bit pixels the header is 4 + 2 bytes. The count alone stays pending, and the pixel's low
// byte arriving does not complete it either.
TEST_F(RreTest, NoSubrectanglesFillsTheBackgroundAfterFourPlusPixelBytes) {
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(4, 5, 6, 7, kVncEncodingRre) + U32(0)), 0);
    EXPECT_EQ(connection.context.state, kVncInFramebufferUpdate);
    EXPECT_EQ(connection.pending.size(), 4u);
    ASSERT_GE(connection.Feed(Pixel(kBlue565, 1)), 0);
    EXPECT_EQ(connection.context.state, kVncInFramebufferUpdate);
    // The pixel travels low byte first, so this is its high half and the sixth byte.
    ASSERT_GE(connection.Feed(Pixel(kBlue565 >> 8, 1)), 0);
    EXPECT_EQ(connection.context.state, kVncConnected);
    EXPECT_EQ(CountInside(kBlue, 4, 5, 6, 7), 42);
    EXPECT_EQ(connection.callbacks.updatedRects, (std::vector<RecordedRect>{{4, 5, 6, 7}}));
}

// Positions count from the rectangle's corner at (10, 10): red at (1, 2) lands on (11, 12), and
// green at (19, 19) on (29, 29), the rectangle's last pixel.
TEST_F(RreTest, SubrectanglesAreRelativeAndSplitsAnywhereDecodeTheSame) {
    const std::string update = UpdateHeader(1) + RectHeader(10, 10, 20, 20, kVncEncodingRre) + U32(2) +
                               Pixel(kBlue565, 2) + Pixel(kRed565, 2) + U16(1) + U16(2) + U16(3) + U16(4) +
                               Pixel(kGreen565, 2) + U16(19) + U16(19) + U16(1) + U16(1);
    // The bound is inclusive, so the splits with an empty first or second part are tried too.
    for (size_t split = 0; split <= update.size(); ++split) {
        VncTestConnection c;
        ASSERT_TRUE(Connect(c));
        ASSERT_GE(c.FeedSplit(update, split), 0);
        ASSERT_EQ(c.context.state, kVncConnected) << split;
        connection.callbacks.framebuffer = c.callbacks.framebuffer;
        EXPECT_EQ(CountInside(kRed, 11, 12, 3, 4), 12);
        EXPECT_EQ(CountInside(kGreen, 29, 29, 1, 1), 1);
        // The background keeps the 400 pixels less the 12 red ones and the single green one.
        EXPECT_EQ(CountInside(kBlue, 10, 10, 20, 20), 400 - 12 - 1);
    }
}

// The red subrectangle starts at column 60 of a rectangle 4 wide, so it is cut to nothing. Its
// bytes must still be consumed, or the green one after it would be read from the wrong place.
TEST_F(RreTest, ASubrectangleOutsideTheFramebufferIsSkipped) {
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(0, 0, 4, 4, kVncEncodingRre) + U32(2) +
                              Pixel(kBlue565, 2) + Pixel(kRed565, 2) + U16(60) + U16(0) + U16(10) + U16(1) +
                              Pixel(kGreen565, 2) + U16(0) + U16(0) + U16(1) + U16(1)),
              0);
    EXPECT_EQ(connection.context.state, kVncConnected);
    // With an empty area any red pixel counts as stray, so zero means there is none at all.
    EXPECT_EQ(CountInside(kRed, 0, 0, 0, 0), 0);
    EXPECT_EQ(At(0, 0), kGreen);
}

// Red starts at (2, 2) and asks for 10 x 10, but only 2 x 2 fits. That leaves 16 - 4 = 12
// background pixels.
TEST_F(RreTest, ASubrectangleIsCutToItsRectangle) {
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(8, 8, 4, 4, kVncEncodingRre) + U32(1) +
                              Pixel(kBlue565, 2) + Pixel(kRed565, 2) + U16(2) + U16(2) + U16(10) + U16(10)),
              0);
    EXPECT_EQ(connection.context.state, kVncConnected);
    EXPECT_EQ(CountInside(kRed, 10, 10, 2, 2), 4);
    EXPECT_EQ(CountInside(kBlue, 8, 8, 4, 4), 12);
}

using HextileTest = EncodingTest;

// The tiles are 16, 16 and 8 wide and 16 and 4 high, as the last column and row are cut to the
// rectangle. One report is expected for each row of tiles.
TEST_F(HextileTest, ARectangleOf40By20IsSixTilesReportedAsTwoRows) {
    std::string tiles = Bytes({2}) + Pixel(kRed565, 2);  // sets the background
    for (int i = 1; i < 6; ++i) tiles += Bytes({0});     // the same background again
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(8, 4, 40, 20, kVncEncodingHextile) + tiles), 0);
    EXPECT_EQ(connection.context.state, kVncConnected);
    EXPECT_EQ(CountInside(kRed, 8, 4, 40, 20), 800);
    EXPECT_EQ(connection.callbacks.updatedRects, (std::vector<RecordedRect>{{8, 4, 40, 16}, {8, 20, 40, 4}}));
}

// The second update names no colour, so its tile depends on the background kept from the first
// one.
TEST_F(HextileTest, SubencodingZeroRepaintsWithThePreviousBackgroundAcrossRectangles) {
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(0, 0, 16, 16, kVncEncodingHextile) + Bytes({2}) +
                              Pixel(kGreen565, 2)),
              0);
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(32, 16, 16, 16, kVncEncodingHextile) + Bytes({0})), 0);
    // Each tile contributes 256 pixels, and green anywhere else in the framebuffer would pull the
    // sum down.
    EXPECT_EQ(CountInside(kGreen, 0, 0, 48, 32), 256 + 256 - 1000 * 0);
    EXPECT_EQ(At(32, 16), kGreen);
    EXPECT_EQ(At(47, 31), kGreen);
}

TEST_F(HextileTest, SubrectangleBytesGivePositionAndSize) {
    // Background blue, foreground red; 0xF0 0x00 is one pixel at tile x + 15.
    const std::string tile = Bytes({2 | 4 | 8}) + Pixel(kBlue565, 2) + Pixel(kRed565, 2) + Bytes({2}) +
                             Bytes({0xF0, 0x00}) + Bytes({0x12, 0x21});
    // In the second subrectangle 0x12 is x = 1, y = 2, and 0x21 holds width and height less one,
    // so 3 x 2. Within the tile at (16, 16) that is columns 17 to 19 of rows 18 and 19.
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(16, 16, 16, 16, kVncEncodingHextile) + tile), 0);
    EXPECT_EQ(At(31, 16), kRed);
    EXPECT_EQ(At(30, 16), kBlue);
    EXPECT_EQ(At(17, 18), kRed);
    EXPECT_EQ(At(19, 19), kRed);
    EXPECT_EQ(At(20, 19), kBlue);
}

TEST_F(HextileTest, ASubrectangleIsCutToItsTile) {
    // A 4 x 4 rectangle (one cut tile) whose 16 x 16 subrectangle would reach
    // past it: only the tile is painted.
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(0, 0, 8, 8, kVncEncodingRaw) +
                              std::string(8 * 8 * 2, '\0')),
              0);
    // 0x22 starts the subrectangle at (2, 2) and 0xFF asks for 16 x 16, of which 2 x 2 remains
    // inside the tile.
    const std::string tile = Bytes({2 | 4 | 8}) + Pixel(kBlue565, 2) + Pixel(kRed565, 2) + Bytes({1}) +
                             Bytes({0x22, 0xFF});
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(0, 0, 4, 4, kVncEncodingHextile) + tile), 0);
    EXPECT_EQ(connection.context.state, kVncConnected);
    EXPECT_EQ(At(1, 1), kBlue);
    EXPECT_EQ(At(2, 2), kRed);
    EXPECT_EQ(At(3, 3), kRed);
    EXPECT_EQ(At(4, 3), 0u);
    EXPECT_EQ(At(3, 4), 0u);
    EXPECT_EQ(At(7, 7), 0u);
}

// In the first tile one subrectangle with its own colour covers all 16 x 16 pixels. The second
// tile is raw, with green in even columns and red in odd ones.
TEST_F(HextileTest, ColouredSubrectanglesAndRawTilesAtEverySplit) {
    std::string raw;
    for (int i = 0; i < 16 * 16; ++i) raw += Pixel(i % 2 ? kRed565 : kGreen565, 2);
    const std::string update = UpdateHeader(1) + RectHeader(0, 0, 32, 16, kVncEncodingHextile) +
                               Bytes({2 | 8 | 16}) + Pixel(kBlue565, 2) + Bytes({1}) + Pixel(kGreen565, 2) +
                               Bytes({0x00, 0xFF}) + Bytes({1}) + raw;
    // Steps of 7 keep the number of connections down while still cutting at many different places.
    for (size_t split = 0; split <= update.size(); split += 7) {
        VncTestConnection c;
        ASSERT_TRUE(Connect(c));
        ASSERT_GE(c.FeedSplit(update, split), 0);
        ASSERT_EQ(c.context.state, kVncConnected) << split;
        connection.callbacks.framebuffer = c.callbacks.framebuffer;
        EXPECT_EQ(At(0, 0), kGreen);
        EXPECT_EQ(At(15, 15), kGreen);
        EXPECT_EQ(At(16, 0), kGreen);
        EXPECT_EQ(At(17, 0), kRed);
    }
}

// The three tiles are a compressed raw one, a compressed one with a subrectangle, and a plain one
// reusing the background. Raw data and subrectangle data each have their own deflater, so mixing
// up the two streams would break inflation.
TEST_F(HextileTest, ZlibHexTilesInflateThroughTheirTwoStreams) {
    testing::TestDeflater rawStream;
    testing::TestDeflater rectsStream;
    std::string raw;
    for (int i = 0; i < 16 * 16; ++i) raw += Pixel(kRed565, 2);
    const std::string rawTile = rawStream.Compress(raw);
    // The subencoding byte stays outside; what it announces is compressed.
    const std::string rectsTile =
        rectsStream.Compress(Pixel(kBlue565, 2) + Pixel(kGreen565, 2) + Bytes({1, 0x00, 0x00}));
    // Each compressed part is preceded by its 16-bit length, which lets the decoder tell when the
    // part is complete.
    const std::string update = UpdateHeader(1) + RectHeader(0, 0, 48, 16, kVncEncodingZlibHex) + Bytes({32}) +
                               U16(uint16_t(rawTile.size())) + rawTile + Bytes({64 | 2 | 4 | 8}) +
                               U16(uint16_t(rectsTile.size())) + rectsTile + Bytes({0});
    ASSERT_GE(connection.FeedByteByByte(update), 0);
    EXPECT_EQ(connection.context.state, kVncConnected);
    EXPECT_EQ(CountInside(kRed, 0, 0, 16, 16), 256);
    EXPECT_EQ(At(16, 0), kGreen);
    EXPECT_EQ(At(17, 0), kBlue);
    EXPECT_EQ(At(47, 15), kBlue);  // the third tile repeats the background
    // The streams go on into the next rectangle's tiles.
    const std::string again = rawStream.Compress(raw);
    // This data continues the first deflater's stream, so it inflates only if the decoder kept its
    // raw stream after the previous rectangle.
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(0, 16, 16, 16, kVncEncodingZlibHex) + Bytes({32}) +
                              U16(uint16_t(again.size())) + again),
              0);
    EXPECT_EQ(CountInside(kRed, 0, 0, 16, 32), 512);
}

// A 16 x 16 tile of 16-bit pixels is 512 bytes. The stream holds 513, one more than the tile can
// take.
TEST_F(HextileTest, AZlibTileThatInflatesBeyondItsTileFails) {
    testing::TestDeflater stream;
    const std::string tile = stream.Compress(std::string(16 * 16 * 2 + 1, '\0'));
    EXPECT_LT(connection.Feed(UpdateHeader(1) + RectHeader(0, 0, 16, 16, kVncEncodingZlibHex) + Bytes({32}) +
                              U16(uint16_t(tile.size())) + tile),
              0);
}

}  // namespace
}  // namespace vopa
