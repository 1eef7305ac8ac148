/*
 * Calls the client message functions on a test connection whose callbacks record the sent bytes,
 * and compares those bytes with messages spelled out by hand. Connect takes a connection through
 * the handshake first when a test depends on the server kind or the connected state. Other tests
 * feed server bytes or set context fields directly to reach a state, then check what is sent,
 * stored or reported. Since `sent` keeps growing, TakeSent separates the steps of a test.
 */
#include "protocol/vnc/vnc_client_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/vnc/recording_vnc_callbacks.h"
#include "protocol/vnc/vnc_connection.h"
#include "protocol/vnc/vnc_test_bytes.h"
#include "protocol/vnc/vnc_zlib.h"

namespace vopa {
namespace {

using testing::Bytes;
using testing::ServerInit;
using testing::U16;
using testing::U32;
using testing::VncTestConnection;

// A connection that finished ServerInit of a 64 x 32 desktop on a server of
// the given version ("3.8" or Apple's "3.889"), its sent bytes taken.
void Connect(VncTestConnection& connection, bool apple) {
    ASSERT_GE(connection.Feed(apple ? "RFB 003.889\n" : "RFB 003.008\n"), 0);
    // One security type, 1, is offered, then a result of 0 and the ServerInit. A failed ASSERT
    // leaves only this helper, not the test that called it.
    ASSERT_GE(connection.Feed(Bytes({1, 1}) + U32(0) + ServerInit(64, 32, "d")), 0);
    ASSERT_EQ(connection.context.state, kVncConnected);
    connection.callbacks.TakeSent();
}

TEST(VncEncodingsTest, MoreThan256EncodingsSendNothing) {
    VncTestConnection connection;
    std::vector<int32_t> many(250, 5);
    const int32_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
    // 250 and 7 make 257, one over the limit, and the refusal comes before the header. 249 and 7
    // make exactly 256 and pass with 4 + 4 x 256 = 1028 bytes, so repeated encodings are not
    // merged.
    EXPECT_LT(vnc_send_encodings(&connection.context, many.data(), many.size(), seven, 7), 0);
    EXPECT_EQ(connection.callbacks.sent, "");
    EXPECT_EQ(vnc_send_encodings(&connection.context, many.data(), 249, seven, 7), 1);
    EXPECT_EQ(connection.callbacks.sent.size(), 4u + 4 * 256);
}

TEST(VncEncodingsTest, GreyModesPutTheAppleGreyEncodingFirst) {
    for (const auto& [mode, first] : {std::pair{kVncColourGrey8, 1000}, std::pair{kVncColourGrey64, 1001}}) {
        VncTestConnection connection;
        ASSERT_EQ(vnc_send_encodings_for_color_mode(&connection.context, mode), 1);
        // The grey encoding and the 12 defaults make 13 entries, but the expected count is 12: a
        // new context already disables one of the defaults.
        EXPECT_EQ(connection.callbacks.sent.substr(0, 8), Bytes({2, 0}) + U16(12) + U32(first));
    }
}

struct PixelFormatCase {
    int32_t mode;
    // Whether the server announces itself as Apple's, which overrides the mode.
    bool apple;
    std::string sent;  // bytes 4 to 16 of SetPixelFormat
    int32_t inputFormat;
};

class VncPixelFormatTest : public ::testing::TestWithParam<PixelFormatCase> {};

TEST_P(VncPixelFormatTest, SendsTheModesFormatAndKeepsIt) {
    const PixelFormatCase& c = GetParam();
    VncTestConnection connection;
    Connect(connection, c.apple);
    ASSERT_EQ(vnc_send_set_pixel_format(&connection.context, c.mode), 1);
    // Type and padding take 4 bytes, the format 13 and the closing padding 3, which makes the 20
    // bytes of the message.
    EXPECT_EQ(connection.callbacks.sent, Bytes({0, 0, 0, 0}) + c.sent + Bytes({0, 0, 0}));
    EXPECT_EQ(connection.context.inputFormat, c.inputFormat);
    EXPECT_EQ(connection.context.pixelFormat.bitsPerPixel, static_cast<uint8_t>(c.sent[0]));
}

// 16 bits per pixel, depth 16, little-endian, true colour, then the maxima 31, 63 and 31 in two
// bytes each and the shifts 11, 5 and 0.
const std::string kMode2 = Bytes({16, 16, 0, 1, 0, 31, 0, 63, 0, 31, 11, 5, 0});

// Mode 5 appears twice: as 32-bit colour, and on an Apple server as the 16-bit format. The unknown
// mode 9 falls back to that format too. Mode 1 has no true colour and zero maxima, so its pixels
// are map indexes. Modes 3 and 4 give each colour 1 or 2 bits, for 8 or 64 possible values.
INSTANTIATE_TEST_SUITE_P(
    Modes, VncPixelFormatTest,
    ::testing::Values(PixelFormatCase{5, false, Bytes({32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0}), 10},
                      PixelFormatCase{5, true, kMode2, 7}, PixelFormatCase{2, false, kMode2, 7},
                      PixelFormatCase{9, false, kMode2, 7},
                      PixelFormatCase{1, false, Bytes({8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 4},
                      PixelFormatCase{3, false, Bytes({16, 16, 0, 1, 0, 1, 0, 1, 0, 1, 2, 1, 0}), 5},
                      PixelFormatCase{4, false, Bytes({16, 16, 0, 1, 0, 3, 0, 3, 0, 3, 4, 2, 0}), 5}));

TEST(VncGreyMapTest, GreyModesFillTheColourMapWithLuma) {
    VncTestConnection connection;
    Connect(connection, false);
    ASSERT_EQ(vnc_send_set_pixel_format(&connection.context, kVncColourGrey8), 1);
    // The map is an array inside the context, so this pointer also sees the values written by the
    // second mode change. With one bit per colour, index 4 is red, 2 is green and 7 is white.
    // Multiplying by 0x01010101 puts the same grey level into all four bytes.
    const uint32_t* map = connection.context.colourMap;
    EXPECT_EQ(map[0], 0u);
    EXPECT_EQ(map[7], 0xFFFFFFFFu);              // white: 256, held at 255
    EXPECT_EQ(map[4], 77u * 0x01010101u);        // red: 0.299 x 256 = 76.5
    EXPECT_EQ(map[2], 150u * 0x01010101u);       // green: 0.587 x 256 = 150.3
    // An 8-entry map ends at index 7, and the entries after it are zero.
    EXPECT_EQ(map[8], 0u);
    ASSERT_EQ(vnc_send_set_pixel_format(&connection.context, kVncColourGrey64), 1);
    EXPECT_EQ(map[63], 0xFFFFFFFFu);
    EXPECT_EQ(map[1], 10u * 0x01010101u);        // blue 1 of 3: 9.73
}

struct KeyCase {
    uint32_t key;
    uint32_t keysym;
};

class VncKeyTest : public ::testing::TestWithParam<KeyCase> {};

// Press and release must carry the same keysym, or the server would see a key that never comes up.
TEST_P(VncKeyTest, SendsTheKeysymOfTheCharacter) {
    VncTestConnection connection;
    ASSERT_EQ(vnc_send_key(&connection.context, true, GetParam().key), 1);
    ASSERT_EQ(vnc_send_key(&connection.context, false, GetParam().key), 1);
    EXPECT_EQ(connection.callbacks.sent,
              Bytes({4, 1, 0, 0}) + U32(GetParam().keysym) + Bytes({4, 0, 0, 0}) + U32(GetParam().keysym));
}

// 0x41, 0xE9 and 0xFF0D lie in the keysym ranges and pass unchanged. 0x0104, 0x03A9 and 0x05D0
// have older keysyms of their own. The last two have none and get 0x01000000 added, so 0x1F600
// becomes 0x0101F600.
INSTANTIATE_TEST_SUITE_P(Keys, VncKeyTest,
                         ::testing::Values(KeyCase{0x41, 0x41}, KeyCase{0xE9, 0xE9}, KeyCase{0xFF0D, 0xFF0D},
                                           KeyCase{0x20AC, 0x20AC}, KeyCase{0x0104, 0x1A1}, KeyCase{0x03A9, 0x7D9},
                                           KeyCase{0x05D0, 0xCE0}, KeyCase{0x1F600, 0x0101F600},
                                           KeyCase{0x4E2D, 0x01004E2D}));

TEST(VncPointerTest, AppleRightClickIsControlAndTheLeftButton) {
    VncTestConnection connection;
    Connect(connection, true);
    ASSERT_EQ(vnc_send_pointer(&connection.context, 0x4, 10, 20), 1);
    // The order is the point: Control must be down before the button and come up after it. The
    // test never sets `alternateClick` for this part, so the setting is on in a new context.
    EXPECT_EQ(connection.callbacks.TakeSent(), Bytes({4, 1, 0, 0}) + U32(0xFFE3) + Bytes({5, 1}) + U16(10) +
                                                   U16(20) + Bytes({4, 0, 0, 0}) + U32(0xFFE3));
    connection.context.alternateClick = 0;
    ASSERT_EQ(vnc_send_pointer(&connection.context, 0x4, 10, 20), 1);
    EXPECT_EQ(connection.callbacks.TakeSent(), Bytes({5, 4}) + U16(10) + U16(20));
}

TEST(VncPointerTest, OtherServersGetTheRightButton) {
    VncTestConnection connection;
    Connect(connection, false);
    // `alternateClick` keeps its initial value here, so the kind of server alone makes the
    // difference.
    ASSERT_EQ(vnc_send_pointer(&connection.context, 0x4, 1, 2), 1);
    EXPECT_EQ(connection.callbacks.sent, Bytes({5, 4}) + U16(1) + U16(2));
}

TEST(VncCutTextTest, ClientCutTextWaitsForTheConnectionAndIsNotForApple) {
    VncTestConnection early;
    // Before the handshake the call fails, while on a connected Apple server it returns 1 and
    // sends nothing.
    EXPECT_LT(vnc_send_client_cut_text(&early.context, "x", 1), 0);
    VncTestConnection connection;
    Connect(connection, false);
    ASSERT_EQ(vnc_send_client_cut_text(&connection.context, "abc", 3), 1);
    EXPECT_EQ(connection.callbacks.sent, Bytes({6, 0, 0, 0}) + U32(3) + "abc");
    VncTestConnection apple;
    Connect(apple, true);
    ASSERT_EQ(vnc_send_client_cut_text(&apple.context, "abc", 3), 1);
    EXPECT_EQ(apple.callbacks.sent, "");
}

TEST(VncPasteboardMessageTest, ServerPasteboardIsInflatedForTheOwner) {
    VncTestConnection connection;
    Connect(connection, true);
    const std::string serialised = U32(0) + "pasteboard bytes";
    ASSERT_EQ(vnc_send_pasteboard_osx(&connection.context, reinterpret_cast<const uint8_t*>(serialised.data()),
                                      serialised.size()),
              1);
    std::string message = connection.callbacks.TakeSent();
    // Only the first 12 bytes are compared, up to the inflated length; the compressed size after
    // them depends on zlib.
    ASSERT_EQ(message.substr(0, 12), Bytes({0x1F, 0, 0, 0, 0, 0, 0, 0}) + U32(serialised.size()));
    // The server's message has the same form; fed in pieces it arrives once.
    ASSERT_GE(connection.FeedByteByByte(message), 0);
    EXPECT_EQ(connection.callbacks.pasteboards, std::vector<std::string>{serialised});
}

TEST(VncPasteboardMessageTest, IncompressibleBytesGoThroughWhole) {
    VncTestConnection connection;
    Connect(connection, true);
    std::string serialised(300000, '\0');
    // A linear congruential generator with a fixed seed gives the same noise on every run. Deflate
    // can hardly shrink it, so the compressed data stays about as long as the input.
    uint32_t state = 12345;
    for (char& byte : serialised) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    ASSERT_EQ(vnc_send_pasteboard_osx(&connection.context, reinterpret_cast<const uint8_t*>(serialised.data()),
                                      serialised.size()),
              1);
    ASSERT_GE(connection.Feed(connection.callbacks.TakeSent()), 0);
    ASSERT_EQ(connection.callbacks.pasteboards.size(), 1u);
    // Compared inside EXPECT_TRUE, so a mismatch does not print 300000 bytes.
    EXPECT_TRUE(connection.callbacks.pasteboards[0] == serialised);
}

TEST(VncPasteboardMessageTest, PasteboardsOverTheirBoundsAreSkippedWithoutAllocation) {
    // Each pair breaks one bound by a single byte and keeps the other length small: 64 MiB + 1
    // inflated, or 32 MiB + 1 compressed.
    for (const auto& [inflated, compressed] : {std::pair{0x04000001u, 10u}, std::pair{100u, 0x02000001u}}) {
        VncTestConnection connection;
        Connect(connection, true);
        ASSERT_GE(connection.Feed(Bytes({31, 0, 0, 0, 0, 0, 0, 0}) + U32(inflated) + U32(compressed)), 0);
        EXPECT_EQ(connection.context.skipRemaining, compressed);
        // Feeds at most 1 MiB of the body: all 10 bytes of the first case and only a part of the
        // second. Nothing may pile up in `pending`, because skipped bytes are dropped as they
        // arrive.
        ASSERT_GE(connection.Feed(std::string(compressed, 'z').substr(0, 1 << 20)), 0);
        EXPECT_TRUE(connection.callbacks.pasteboards.empty());
        EXPECT_TRUE(connection.pending.empty());
    }
}

TEST(VncUpdateRequestTest, IncrementalRequestsToAStreamingAppleServerSendNothing) {
    VncTestConnection connection;
    Connect(connection, true);
    ASSERT_EQ(vnc_send_fbupdate_request(&connection.context, true), 1);
    EXPECT_EQ(connection.callbacks.sent, "");
    ASSERT_EQ(vnc_send_fbupdate_request(&connection.context, false), 1);
    // The full request for 64 x 32 is followed by the message that starts the stream, with its
    // zero word for on and the same size at the end.
    EXPECT_EQ(connection.callbacks.sent, Bytes({3, 0, 0, 0, 0, 0}) + U16(64) + U16(32) + Bytes({9, 0}) + U16(1) +
                                             U32(0) + U32(0) + U16(64) + U16(32));
}

TEST(VncUpdateRequestTest, AnEmptyUpdateFromAStreamingAppleServerAsksForNothing) {
    VncTestConnection connection;
    Connect(connection, true);
    // An update with zero rectangles is complete after its four header bytes.
    ASSERT_GE(connection.Feed(Bytes({0, 0}) + U16(0)), 0);
    EXPECT_TRUE(connection.pending.empty());
    EXPECT_EQ(connection.callbacks.sent, "");
    // Not streaming, the same update asks for the next one.
    connection.context.streamingOff = 1;
    ASSERT_GE(connection.Feed(Bytes({0, 0}) + U16(0)), 0);
    // The second byte is 1, so the follow-up request is incremental.
    EXPECT_EQ(connection.callbacks.sent.substr(0, 2), Bytes({3, 1}));
}

TEST(VncUpdateRequestTest, SuppressedUpdatesRememberAFullRequest) {
    VncTestConnection connection;
    Connect(connection, false);
    connection.context.updatesSuppressed = 1;
    ASSERT_EQ(vnc_send_fbupdate_request(&connection.context, false), 1);
    EXPECT_EQ(connection.callbacks.sent, "");
    // The call reports success, and this flag is the only sign that a full request is still owed.
    EXPECT_EQ(connection.context.fullRequestPending, 1);
}

TEST(VncColourModeTest, AModeChangeWaitsForTheOnePixelUpdateItAsksFor) {
    VncTestConnection connection;
    Connect(connection, false);
    ASSERT_EQ(vnc_set_color_mode(&connection.context, kVncColour32), 1);
    // The change first asks for a full update of 1 x 1 pixels, and the new format is held back
    // until that update comes.
    EXPECT_EQ(connection.callbacks.TakeSent(), Bytes({3, 0, 0, 0, 0, 0}) + U16(1) + U16(1));
    // An incremental request in between sends nothing, since the queued change blocks it.
    ASSERT_EQ(vnc_send_fbupdate_request(&connection.context, true), 1);
    EXPECT_EQ(connection.callbacks.TakeSent(), "");
    // Setting the size by hand stands for the arrival of the 1 x 1 update.
    connection.context.update.width = 1;
    connection.context.update.height = 1;
    ASSERT_EQ(vnc_apply_queued_pixel_format(&connection.context), 1);
    const std::string sent = connection.callbacks.TakeSent();
    EXPECT_EQ(sent.substr(0, 8), Bytes({0, 0, 0, 0, 32, 24, 0, 1}));
    // The pixel format message takes 20 bytes, so the full request for the whole 64 x 32 desktop
    // starts at offset 20.
    EXPECT_EQ(sent.substr(20), Bytes({3, 0, 0, 0, 0, 0}) + U16(64) + U16(32));
    EXPECT_EQ(connection.context.queuedPixelFormat, 0);
}

TEST(VncDisplayInfoTest, TwoScaleRequestsBeforeTheDisplayInformationInitialiseOnceAtTheLastScale) {
    VncTestConnection connection;
    Connect(connection, true);
    ASSERT_EQ(vnc_send_scale_factor(&connection.context, 0.5), 1);
    ASSERT_EQ(vnc_send_scale_factor(&connection.context, 0.25), 1);
    // 0.5 is 0x3FE0000000000000 as a double; only the first of the two 10-byte messages is
    // compared.
    EXPECT_EQ(connection.callbacks.TakeSent().substr(0, 10), Bytes({8, 0, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0}));
    connection.context.displayInfo.totalWidth = 1000;
    connection.context.displayInfo.totalHeight = 600;
    ASSERT_EQ(vnc_apply_display_info(&connection.context), 1);
    ASSERT_EQ(connection.callbacks.framebufferInits.size(), 1u);
    // The last scale wins: 1000 x 0.25 = 250 and 600 x 0.25 = 150. Both queued requests are used
    // up by this one answer.
    EXPECT_EQ(connection.callbacks.framebufferInits[0], (testing::RecordedRect{0, 0, 250, 150}));
    EXPECT_EQ(connection.callbacks.displaysChanged, 0);
    EXPECT_TRUE(connection.context.requestQueue.empty());
    // Unasked information is a change of the displays.
    ASSERT_EQ(vnc_apply_display_info(&connection.context), 1);
    EXPECT_EQ(connection.callbacks.displaysChanged, 1);
}

TEST(VncDisplayInfoTest, DisplayInformationOverTheBoundsFails) {
    VncTestConnection connection;
    Connect(connection, true);
    // Both sides at 16384 make 2^28 pixels. The refusal must come before the owner is asked to set
    // up a framebuffer of that size.
    connection.context.displayInfo.totalWidth = 16384;
    connection.context.displayInfo.totalHeight = 16384;
    EXPECT_LT(vnc_apply_display_info(&connection.context), 0);
    EXPECT_TRUE(connection.callbacks.framebufferInits.empty());
}

}  // namespace
}  // namespace vopa
