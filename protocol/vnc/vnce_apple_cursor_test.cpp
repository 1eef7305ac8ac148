/*
 * Feeds hand-built server updates to a test connection and checks the Apple encodings and the
 * cursor encoding end to end. Each test joins an update header, a rectangle header and a payload,
 * then looks at the recorded callbacks, the framebuffer, the bytes still pending and the
 * connection state. Several hold back the last byte to show that a decoder waits without consuming
 * part of its payload.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "protocol/testing/scoped_log_capture.h"
#include "protocol/vnc/vnce_dispatch.h"
#include "protocol/vnc/vnce_test_updates.h"

namespace vopa {
namespace {

using testing::Bytes;
using testing::Pixel;
using testing::RecordedRect;
using testing::RectHeader;
using testing::TestDeflater;
using testing::U16;
using testing::U32;
using testing::UpdateHeader;
using testing::VncTestConnection;

// Picture rectangles must fit inside this small framebuffer. Cursor rectangles need not, which
// lets a test announce one of 4096x4096.
constexpr uint16_t kWidth = 64;
constexpr uint16_t kHeight = 32;

// Connects anew for each test with 32-bit RGBA pixels, so framebuffer words can be compared
// directly.
class PseudoEncodingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(testing::ConnectForUpdates(connection, kWidth, kHeight, kVnc32BitRGBA, 32)); }
    uint32_t At(int x, int y) const { return connection.callbacks.framebuffer[y * kWidth + x]; }
    // Compresses the data and puts its length in front, as the zlib payload decoder expects. The
    // deflater belongs to the caller, so one stream can span several payloads.
    static std::string Payload(TestDeflater& deflater, const std::string& data) {
        const std::string compressed = deflater.Compress(data);
        return U32(static_cast<uint32_t>(compressed.size())) + compressed;
    }

    VncTestConnection connection;
};

// Builds a display list in wire form. Display i has i as its last id byte, width 100 + i and
// height 50 + i, so each record can be told from the others.
std::string DisplayInfo(uint16_t totalWidth, uint16_t totalHeight, int displays) {
    std::string info = U16(totalWidth) + U16(totalHeight) + U32(0x12345678) + U16(uint16_t(displays));
    for (int i = 0; i < displays; ++i) {
        info += Bytes({0xA0, 0, 0, i}) + U16(uint16_t(100 + i)) + U16(uint16_t(50 + i)) + std::string(20, '\x01');
    }
    return info;
}

// All twenty records must be consumed although only sixteen are kept; otherwise the dropped four
// would stay pending.
TEST_F(PseudoEncodingTest, DisplayInformationKeepsSixteenDisplaysOfTwenty) {
    const std::string info = DisplayInfo(1920, 1080, 20);
    ASSERT_EQ(info.size(), 10u + 560u);
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(0, 0, 0, 0, kVncEncodingAppleDisplayInfo) +
                              info.substr(0, info.size() - 1)),
              0);
    EXPECT_EQ(connection.pending.size(), info.size() - 1);  // nothing of it consumed
    ASSERT_GE(connection.Feed(info.substr(info.size() - 1)), 0);
    EXPECT_TRUE(connection.pending.empty());
    const VncAppleDisplayInfo& kept = connection.context.displayInfo;
    EXPECT_EQ(kept.totalWidth, 1920);
    EXPECT_EQ(kept.totalHeight, 1080);
    EXPECT_EQ(kept.displayCount, 16u);
    // Index 15 is the last display kept, so its size is 100 + 15 by 50 + 15.
    EXPECT_EQ(kept.displays[15].id[3], 15);
    EXPECT_EQ(kept.displays[15].width, 115);
    EXPECT_EQ(kept.displays[15].height, 65);
    // Applying the list starts a framebuffer of the total size, not that of a single display.
    EXPECT_EQ(connection.callbacks.framebufferInits.back(), (RecordedRect{0, 0, 1920, 1080}));
}

// Ten pixels take two bytes a row, highest bit first. In the first row 0b10000000 sets pixel 0, at
// x = 2, and the second byte's 0b01000000 sets pixel 9, at x = 11. The second row sets all ten,
// and x = 12 lies just outside the rectangle.
TEST_F(PseudoEncodingTest, AppleBlackAndWhiteRowsAreOneBitAPixel) {
    TestDeflater deflater;
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(2, 1, 10, 2, kVncEncodingAppleBlackWhite) +
                              Payload(deflater, Bytes({0b10000000, 0b01000000, 0xFF, 0xC0}))),
              0);
    EXPECT_EQ(connection.context.state, kVncConnected);
    EXPECT_EQ(At(2, 1), 0xFFFFFFFFu);
    for (int x = 3; x < 11; ++x) EXPECT_EQ(At(x, 1), 0u) << x;
    EXPECT_EQ(At(11, 1), 0xFFFFFFFFu);
    EXPECT_EQ(At(11, 2), 0xFFFFFFFFu);
    EXPECT_EQ(At(12, 2), 0u);
}

// The high nibble comes first: 0x0F gives levels 0 and 15, and 0x70 gives level 7 plus a padding
// nibble. Level 7 becomes 7 * 0x11111111.
TEST_F(PseudoEncodingTest, AppleGreyRowsAreFourBitsAPixel) {
    TestDeflater deflater;
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(0, 0, 3, 1, kVncEncodingAppleGrey) +
                              Payload(deflater, Bytes({0x0F, 0x70}))),
              0);
    EXPECT_EQ(At(0, 0), 0u);
    EXPECT_EQ(At(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(At(2, 0), 0x77777777u);
}

// The header alone must complete the rectangle.
TEST_F(PseudoEncodingTest, AppleEmptyRectanglesHaveNoPayload) {
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(0, 0, 5, 5, kVncEncodingAppleEmpty)), 0);
    EXPECT_EQ(connection.context.state, kVncConnected);
}

// The mask has one bit a pixel, so 32 pixels take 4 bytes a row and 128 in all. With the last byte
// held back the headers are consumed, but the whole payload stays pending.
TEST_F(PseudoEncodingTest, ACursorWaitsForItsWholeImageAndMask) {
    std::string image;
    for (int i = 0; i < 32 * 32; ++i) image += Pixel(0x00112233, 4);
    const std::string mask(32 * 4, '\xF0');
    ASSERT_EQ(image.size() + mask.size(), 4096u + 128u);
    const std::string update = UpdateHeader(1) + RectHeader(5, 6, 32, 32, kVncEncodingCursor) + image + mask;
    ASSERT_GE(connection.Feed(update.substr(0, update.size() - 1)), 0);
    EXPECT_TRUE(connection.callbacks.cursors.empty());
    EXPECT_EQ(connection.pending.size(), 4096u + 127u);
    ASSERT_GE(connection.Feed(update.substr(update.size() - 1)), 0);
    EXPECT_EQ(connection.callbacks.cursors, (std::vector<RecordedRect>{{5, 6, 32, 32}}));
    EXPECT_EQ(connection.context.decoders.cursor.image.size(), 4096u);
    EXPECT_EQ(connection.context.decoders.cursor.image[0], 0x33);
    EXPECT_EQ(connection.context.state, kVncConnected);
}

// With no pixels both image and mask are zero bytes long, so the cursor is complete without a
// payload.
TEST_F(PseudoEncodingTest, AnEmptyCursorIsPassedOn) {
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(3, 4, 0, 0, kVncEncodingCursor)), 0);
    EXPECT_EQ(connection.callbacks.cursors, (std::vector<RecordedRect>{{3, 4, 0, 0}}));
}

TEST_F(PseudoEncodingTest, AnOversizedCursorIsSkippedAsItArrivesWithoutALargeAllocation) {
    // The fixture connected with 32-bit pixels; both fields change so that a sent pixel takes two
    // bytes.
    connection.context.inputFormat = kVnc16BitRGB565;
    connection.context.pixelFormat.bitsPerPixel = 16;
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(0, 0, 4096, 4096, kVncEncodingCursor)), 0);
    // 32 MiB of pixels plus 2 MiB of mask, at 4096 / 8 = 512 mask bytes a row. Converted to four
    // bytes a pixel the image would take 64 MiB.
    const size_t payload = 4096u * 4096u * 2u + 512u * 4096u;
    const std::string chunk(1 << 20, '\0');
    for (size_t sent = 0; sent < payload; sent += chunk.size()) {
        ASSERT_GE(connection.Feed(std::string_view(chunk).substr(0, std::min(chunk.size(), payload - sent))), 0);
        // Every chunk must be dropped at once, not collected until the payload is complete.
        EXPECT_TRUE(connection.pending.empty());
    }
    EXPECT_EQ(connection.context.state, kVncConnected);
    EXPECT_TRUE(connection.callbacks.cursors.empty());
    EXPECT_LE(connection.context.decoders.cursor.image.capacity(), CursorDecoderState::kInitialCapacity);
}

// Four pixels of four bytes make 16 image bytes, and each of the two mask rows takes one byte.
// Trace logging is on so that its extra code runs too.
TEST_F(PseudoEncodingTest, ACursorLeavesTheFramebufferAloneAtTraceLevel) {
    const testing::ScopedLogCapture trace("vnc_.*", "trace");
    const std::vector<uint32_t> before = connection.callbacks.framebuffer;
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RectHeader(0, 0, 2, 2, kVncEncodingCursor) +
                              std::string(16, '\x55') + Bytes({0xC0, 0xC0})),
              0);
    EXPECT_EQ(connection.callbacks.cursors.size(), 1u);
    EXPECT_EQ(connection.callbacks.framebuffer, before);
    EXPECT_TRUE(connection.callbacks.updatedRects.empty());
}

}  // namespace
}  // namespace vopa
