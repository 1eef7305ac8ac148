/*
 * Feeds hand-built framebuffer updates to a client connection held in memory and checks what is
 * drawn, how many bytes are consumed and what the client sends back. Most tests start from a
 * connection already set up at 1024 by 768 in 32-bit colour, so the first byte they feed is the
 * update's message header; the session test starts at the server's version line instead. Bytes not
 * yet consumed stay with the connection between feeds, so a message may be cut anywhere. The last
 * test needs no connection and checks the lookup from formats and encoding to a dispatch slot.
 */
#include "protocol/vnc/vnc_framebuffer_update.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "protocol/testing/scoped_log_capture.h"
#include "protocol/vnc/vnce_dispatch.h"
#include "protocol/vnc/vnce_test_updates.h"

namespace vopa {
namespace {

using testing::Bytes;
using testing::FullRequest;
using testing::IncrementalRequest;
using testing::Pixel;
using testing::RectHeader;
using testing::UpdateHeader;
using testing::VncTestConnection;

class FramebufferUpdateTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on the 1024 x
    // 768 framebuffer being there.
    void SetUp() override { ASSERT_TRUE(testing::ConnectForUpdates(connection, 1024, 768, kVnc32BitRGBA, 32)); }

    // A raw 1 x 1 rectangle of one colour at (x, y).
    static std::string RawPixel(uint16_t x, uint16_t y, uint32_t colour) {
        // 16 bytes in all: 12 of rectangle header and 4 of pixel. The byte counts in the tests
        // below build on this.
        return RectHeader(x, y, 1, 1, kVncEncodingRaw) + Pixel(colour, 4);
    }
    // Rows lie one after another without padding: (3, 2) is index 2 * 1024 + 3 = 2051. The caller
    // keeps x and y inside the framebuffer, as nothing is checked here.
    uint32_t At(int x, int y) const { return connection.callbacks.framebuffer[y * 1024 + x]; }

    VncTestConnection connection;
};

// From the handshake on, as a server sends it: the session's message loop
// hands the update to the decoders, whole or a byte at a time.
TEST(FramebufferUpdateSessionTest, TheMessageLoopHandsUpdatesToTheDecoders) {
    // The server's side runs on without waiting for the client's answers. The CopyRect takes its
    // source from (0, 0), where the raw rectangle has just drawn, so it comes out right only if
    // the rectangles are decoded in order.
    const std::string server = "RFB 003.008\n" + Bytes({1, 1}) + testing::U32(0) + testing::ServerInit(16, 8, "test") +
                               UpdateHeader(2) + RectHeader(0, 0, 2, 1, kVncEncodingRaw) + Pixel(0x00102030, 4) +
                               Pixel(0x00405060, 4) + RectHeader(4, 2, 2, 1, kVncEncodingCopyRect) +
                               testing::U16(0) + testing::U16(0) + Bytes({2});  // and a Bell
    for (bool byByte : {false, true}) {
        VncTestConnection connection;
        connection.context.colourMode = kVncColour32;
        ASSERT_GE(byByte ? connection.FeedByteByByte(server) : connection.Feed(server), 0);
        EXPECT_EQ(connection.context.state, kVncConnected);
        // The Bell after the update is consumed too, which shows that the loop went back to
        // reading message types.
        EXPECT_EQ(connection.totalConsumed, server.size());
        const auto& framebuffer = connection.callbacks.framebuffer;
        ASSERT_EQ(framebuffer.size(), 16u * 8u);
        // The mask drops the fourth byte, so only the three colour bytes are compared.
        EXPECT_EQ(framebuffer[0] & 0xFFFFFF, 0x102030u);
        EXPECT_EQ(framebuffer[1] & 0xFFFFFF, 0x405060u);
        // The copy's target (4, 2) in rows of 16 pixels: 2 * 16 + 4 = 36.
        EXPECT_EQ(framebuffer[2 * 16 + 4] & 0xFFFFFF, 0x102030u);
        EXPECT_EQ(framebuffer[2 * 16 + 5] & 0xFFFFFF, 0x405060u);
    }
}

TEST_F(FramebufferUpdateTest, AnUpdateWithoutRectanglesAsksForTheNextOneAndEnds) {
    ASSERT_GE(connection.Feed(UpdateHeader(0)), 0);
    EXPECT_EQ(connection.lastConsumed, 4u);
    EXPECT_EQ(connection.callbacks.TakeSent(), IncrementalRequest(1024, 768));
    EXPECT_EQ(connection.context.update.subState, 0);
    EXPECT_EQ(connection.context.state, kVncConnected);
}

TEST_F(FramebufferUpdateTest, HeadersAreConsumedOnlyWhenWhole) {
    // 20 bytes: 4 of message header, 12 of rectangle header, 4 of pixel. The feeds of 3, 6, 7 and
    // 4 bytes end inside the first header, inside the second, right after it and at the end.
    const std::string update = UpdateHeader(1) + RawPixel(3, 2, 0x00ABCDEF);
    ASSERT_GE(connection.Feed(update.substr(0, 3)), 0);
    EXPECT_EQ(connection.totalConsumed, 0u);
    ASSERT_GE(connection.Feed(update.substr(3, 6)), 0);  // the message header and 5 bytes of the rectangle's
    EXPECT_EQ(connection.totalConsumed, 4u);
    EXPECT_EQ(connection.context.update.subState, 1);
    // Bytes 9 to 15 complete the rectangle's header, so 4 + 12 = 16 are consumed and only the
    // pixel is still awaited.
    ASSERT_GE(connection.Feed(update.substr(9, 7)), 0);
    EXPECT_EQ(connection.totalConsumed, 16u);
    EXPECT_EQ(connection.context.update.subState, 2);
    ASSERT_GE(connection.Feed(update.substr(16)), 0);
    EXPECT_EQ(At(3, 2), 0x00ABCDEFu);
    EXPECT_EQ(connection.context.state, kVncConnected);
}

TEST_F(FramebufferUpdateTest, AnUpdateSplitAtEveryByteDecodesTheSame) {
    // The first and the last pixel of the framebuffer, so the second rectangle touches the right
    // and bottom edges without crossing them.
    const std::string update = UpdateHeader(2) + RawPixel(0, 0, 0x112233) + RawPixel(1023, 767, 0x445566);
    // The update has 36 bytes, so there are 37 splits; at 0 and at 36 one of the two parts is
    // empty.
    for (size_t split = 0; split <= update.size(); ++split) {
        // A connection of its own for each split, since pixels and sent requests left by an
        // earlier one would hide a failure.
        VncTestConnection c;
        ASSERT_TRUE(testing::ConnectForUpdates(c, 1024, 768, kVnc32BitRGBA, 32));
        ASSERT_GE(c.FeedSplit(update, split), 0) << split;
        EXPECT_TRUE(c.pending.empty());
        EXPECT_EQ(c.callbacks.framebuffer[0], 0x112233u);
        EXPECT_EQ(c.callbacks.framebuffer.back(), 0x445566u);
        // Two requests for an update with rectangles, where an empty update gets one. A split must
        // not add or lose any.
        EXPECT_EQ(c.callbacks.TakeSent(), IncrementalRequest(1024, 768) + IncrementalRequest(1024, 768));
        EXPECT_EQ(c.context.state, kVncConnected);
    }
}

TEST_F(FramebufferUpdateTest, AnEncodingOutsideTheTableFailsNamingTheTableKeysAndTheRectangle) {
    testing::ScopedLogCapture logs("vnc_.*", "debug");
    EXPECT_LT(connection.Feed(UpdateHeader(1) + RectHeader(1, 2, 3, 4, 3)), 0);
    EXPECT_TRUE(logs.Has("vnce_update_rect_dispatch_table_index failed: df:10, if:10, enc:3 (x:1,y:2,w:3,h:4)"));
    EXPECT_TRUE(logs.Has("vnce_update_rect_dispatch failed"));
}

TEST_F(FramebufferUpdateTest, Encoding1011HasTableEntriesButNoDecoder) {
    testing::ScopedLogCapture logs("vnc_.*", "debug");
    // The lookup succeeds, so the failure below comes from the decoding step and not from the
    // table.
    ASSERT_TRUE(vnce_update_rect_dispatch_table_index(kVnc32BitRGBA, kVnc32BitRGBA, 1011));
    EXPECT_LT(connection.Feed(UpdateHeader(1) + RectHeader(0, 0, 1, 1, 1011)), 0);
    EXPECT_TRUE(logs.Has("Unknown encoding type: 1011"));
}

TEST_F(FramebufferUpdateTest, LastRectEndsTheUpdateAtOnceAndTheNextUpdateDecodes) {
    // Five rectangles are announced, but the second one is LastRect; the other three never come.
    ASSERT_GE(connection.Feed(UpdateHeader(5) + RawPixel(0, 0, 1) + RectHeader(0, 0, 0, 0, kVncEncodingLastRect)), 0);
    EXPECT_EQ(connection.context.state, kVncConnected);
    EXPECT_EQ(connection.context.update.subState, 0);
    EXPECT_EQ(connection.callbacks.TakeSent(), IncrementalRequest(1024, 768) + IncrementalRequest(1024, 768));
    // Decodes only if the three outstanding rectangles were forgotten; otherwise these bytes would
    // be read as a rectangle's header.
    ASSERT_GE(connection.Feed(UpdateHeader(1) + RawPixel(5, 5, 0x00C0FFEE)), 0);
    EXPECT_EQ(At(5, 5), 0x00C0FFEEu);
    EXPECT_EQ(connection.context.state, kVncConnected);
}

TEST_F(FramebufferUpdateTest, DesktopSizeChangesTheFramebufferOnlyWhenTheUpdateEnds) {
    // Connecting may have recorded framebuffers already, so the checks compare with this count.
    const size_t initsBefore = connection.callbacks.framebufferInits.size();
    // Three rectangles are announced and two are fed, which holds the update open while the sizes
    // are pending.
    ASSERT_GE(connection.Feed(UpdateHeader(3) + RectHeader(0, 0, 640, 480, kVncEncodingDesktopSize) +
                              RectHeader(0, 0, 800, 600, kVncEncodingDesktopSize)),
              0);
    EXPECT_EQ(connection.callbacks.framebufferInits.size(), initsBefore);
    // Drops what was sent so far, so the last check sees only what the end of the update sends.
    connection.callbacks.TakeSent();
    // (1000, 700) is inside 1024 x 768 but outside both new sizes, so it is accepted only while
    // the old size still holds.
    ASSERT_GE(connection.Feed(RawPixel(1000, 700, 7)), 0);
    EXPECT_EQ(At(1000, 700), 7u);  // drawn into the old framebuffer
    ASSERT_EQ(connection.callbacks.framebufferInits.size(), initsBefore + 1);
    // One new framebuffer for two size changes: the later size wins and 640 x 480 is never set up.
    EXPECT_EQ(connection.callbacks.framebufferInits.back(), (testing::RecordedRect{0, 0, 800, 600}));
    EXPECT_EQ(connection.context.width, 800);
    EXPECT_EQ(connection.callbacks.TakeSent(), FullRequest(800, 600));
}

TEST_F(FramebufferUpdateTest, ARectangleOutsideTheFramebufferFailsBeforeItsPayload) {
    testing::ScopedLogCapture logs("vnc_.*", "debug");
    const std::string payload(4 * 10, 'x');
    // The whole payload is there, so the failure cannot come from missing bytes: 65000 + 10 =
    // 65010 is beyond 1024.
    EXPECT_LT(connection.Feed(UpdateHeader(1) + RectHeader(65000, 0, 10, 1, kVncEncodingRaw) + payload), 0);
    EXPECT_TRUE(logs.Has("Rectangle (65000,0,10,1) enc=0 lies outside the 1024x768 framebuffer"));
    EXPECT_TRUE(connection.callbacks.updatedRects.empty());
    // 64-bit sums: a width that wraps 16 bits is still outside.
    VncTestConnection c;
    ASSERT_TRUE(testing::ConnectForUpdates(c, 1024, 768, kVnc32BitRGBA, 32));
    // 1 + 65535 = 65536, which 16 bits would hold as 0 and so pass as inside.
    EXPECT_LT(c.Feed(UpdateHeader(1) + RectHeader(1, 0, 65535, 1, kVncEncodingCopyRect) + Bytes({0, 0, 0, 0})), 0);
}

TEST_F(FramebufferUpdateTest, ADesktopSizeOutsideTheBoundsFails) {
    // The height is 16 in both cases, so the width alone decides: 16385 is too large and 0 is
    // empty.
    EXPECT_LT(connection.Feed(UpdateHeader(1) + RectHeader(0, 0, 16385, 16, kVncEncodingDesktopSize)), 0);
    VncTestConnection c;
    ASSERT_TRUE(testing::ConnectForUpdates(c, 1024, 768, kVnc32BitRGBA, 32));
    EXPECT_LT(c.Feed(UpdateHeader(1) + RectHeader(0, 0, 0, 16, kVncEncodingDesktopSize)), 0);
}

TEST(DispatchTableTest, EverySlotHoldsItsOwnKeys) {
    const int32_t framebufferFormats[] = {kVnc32BitRGBA, kVnc32BitBGRA};
    const int32_t inputFormats[] = {kVnc8BitIndexed, kVnc16BitRGB555, kVnc16BitRGB565,
                                    kVnc16BitIndexed, kVnc32BitBGRA, kVnc32BitRGBA};
    // The order of the three lists is part of the check: slot = (framebuffer index * 6 + input
    // index) * 15 + encoding index. BGRA framebuffer, RGB565 input and encoding 0 give (1 * 6 + 2)
    // * 15 + 5 = 125.
    const int32_t encodings[] = {16, 8, 5, 2, 1, 0, 6, 7, -239, -223, 1000, 1001, 1011, 1100, 1101};
    size_t expected = 0;
    for (int32_t f : framebufferFormats) {
        for (int32_t i : inputFormats) {
            for (int32_t e : encodings) {
                const auto slot = vnce_update_rect_dispatch_table_index(f, i, e);
                ASSERT_TRUE(slot);
                EXPECT_EQ(*slot, expected++);
                const vnce_dispatch_entry* entry = vnce_dispatch_table_entry(*slot);
                ASSERT_NE(entry, nullptr);
                EXPECT_EQ(entry->framebufferFormat, f);
                EXPECT_EQ(entry->inputFormat, i);
                EXPECT_EQ(entry->encoding, e);
            }
        }
    }
    // 2 * 6 * 15 = 180 combinations fill the table, with no slot left over.
    EXPECT_EQ(expected, kVnceDispatchSlots);
    // One key at a time is wrong: the 24-bit format on either side, then an encoding not in the
    // list, then -224, right next to the listed -223.
    EXPECT_FALSE(vnce_update_rect_dispatch_table_index(kVnc24BitRGB, kVnc32BitRGBA, 0));
    EXPECT_FALSE(vnce_update_rect_dispatch_table_index(kVnc32BitRGBA, kVnc24BitRGB, 0));
    EXPECT_FALSE(vnce_update_rect_dispatch_table_index(kVnc32BitRGBA, kVnc32BitRGBA, 3));
    EXPECT_FALSE(vnce_update_rect_dispatch_table_index(kVnc32BitRGBA, kVnc32BitRGBA, -224));
}

}  // namespace
}  // namespace vopa
