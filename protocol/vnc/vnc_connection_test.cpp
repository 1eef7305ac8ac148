/*
 * Drives the connection steps with hand-built server bytes and checks what the client sends, what
 * the owner's callbacks receive and what the context holds afterwards. The fixtures build on one
 * another: a helper passes the handshake and security phase, one fixture stops at ServerInit and
 * another completes it, and both clear the recorded output so that a test sees only its own
 * traffic. Several tests feed the same bytes split at different places, since a result must not
 * depend on how the stream was cut.
 */
#include "protocol/vnc/vnc_connection.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/vnc/recording_vnc_callbacks.h"
#include "protocol/vnc/vnc_client_messages.h"
#include "protocol/vnc/vnc_test_bytes.h"

namespace vopa {
namespace {

using testing::Bytes;
using testing::ServerInit;
using testing::U16;
using testing::U32;
using testing::VncTestConnection;

struct VersionCase {
    const char* server;
    const char* answer;
    int32_t nextState;
    bool apple;
};

class VncHandshakeTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VncHandshakeTest, AnswersWithTheVersionItSpeaksWholeOrAtEveryByteBoundary) {
    const VersionCase& version = GetParam();
    // Each split gets a fresh connection; splits 0 and 12 put all bytes on one side, and the total
    // of 12 shows that no byte is consumed twice.
    for (size_t split = 0; split <= 12; ++split) {
        VncTestConnection connection;
        ASSERT_GE(connection.FeedSplit(version.server, split), 0);
        EXPECT_EQ(connection.callbacks.sent, version.answer) << "split at " << split;
        EXPECT_EQ(connection.context.state, version.nextState);
        EXPECT_EQ(vnc_is_apple(&connection.context), version.apple);
        EXPECT_EQ(connection.totalConsumed, 12u);
    }
}

// Server 3.889 is the case that counts as Apple and still gets 3.8; 3.5 lies between known
// versions and drops to 3.3, whose next state differs.
INSTANTIATE_TEST_SUITE_P(Versions, VncHandshakeTest,
                         ::testing::Values(VersionCase{"RFB 003.889\n", "RFB 003.008\n", kVncWaitSecurityTypes, true},
                                           VersionCase{"RFB 003.008\n", "RFB 003.008\n", kVncWaitSecurityTypes, false},
                                           VersionCase{"RFB 003.007\n", "RFB 003.007\n", kVncWaitSecurityTypes, false},
                                           VersionCase{"RFB 003.005\n", "RFB 003.003\n", kVncWaitSecurityType33, false},
                                           VersionCase{"RFB 003.003\n", "RFB 003.003\n", kVncWaitSecurityType33,
                                                       false}));

TEST(VncHandshakeFaultTest, RefusesAVersionStringWithoutItsNewline) {
    VncTestConnection connection;
    EXPECT_LT(connection.Feed("RFB 003.008 "), 0);
    EXPECT_EQ(connection.callbacks.sent, "");
}

// The first two bytes stay pending and are not consumed, so the second feed consumes 12 although
// it brings only 10.
TEST(VncHandshakeFaultTest, TwoBytesThenTenMakeOneHandshake) {
    VncTestConnection connection;
    ASSERT_GE(connection.Feed("RF"), 0);
    EXPECT_EQ(connection.lastConsumed, 0u);
    EXPECT_EQ(connection.callbacks.sent, "");
    ASSERT_GE(connection.Feed("B 003.008\n"), 0);
    EXPECT_EQ(connection.lastConsumed, 12u);
    EXPECT_EQ(connection.callbacks.sent, "RFB 003.008\n");
}

// Brings a connection past the security phase (RFB 3.8, None) to ServerInit.
void ReachServerInit(VncTestConnection& connection) {
    // After the version come a list of one security type, None, and a zero security result, which
    // 3.8 sends even for None. The answers are then taken out of the record so that later
    // comparisons start empty.
    ASSERT_GE(connection.Feed("RFB 003.008\n" + Bytes({1, 1}) + U32(0)), 0);
    ASSERT_EQ(connection.context.state, kVncWaitServerInit);
    connection.callbacks.TakeSent();
}

class VncServerInitTest : public ::testing::Test {
protected:
    void SetUp() override { ReachServerInit(connection); }

    VncTestConnection connection;
};

// The count of 11 must match the list. Negative encodings go out as two's complement, so -239 is
// sent as 0xFFFFFF11; the order counts as well, because the whole message is compared.
std::string DefaultEncodingsMessage() {
    std::string message = Bytes({2, 0}) + U16(11);
    for (int32_t encoding : {1, 16, -26, 7, 8, 6, 5, 2, -239, -223, 1101}) {
        message += U32(static_cast<uint32_t>(encoding));
    }
    return message;
}

TEST_F(VncServerInitTest, KeepsNameAndSizeAndAsksForTheWholeFramebuffer) {
    const std::string init = ServerInit(1024, 768, "x11 desktop");
    for (size_t split = 0; split <= init.size(); ++split) {
        VncTestConnection c;
        ReachServerInit(c);
        ASSERT_GE(c.FeedSplit(init, split), 0) << split;
        EXPECT_EQ(c.context.state, kVncConnected);
        EXPECT_STREQ(c.context.desktopName, "x11 desktop");
        EXPECT_EQ(c.context.width, 1024);
        EXPECT_EQ(c.context.height, 768);
        EXPECT_EQ(c.callbacks.serverInitDone, 1);
        ASSERT_EQ(c.callbacks.framebufferInits.size(), 1u);
        EXPECT_EQ(c.callbacks.framebufferInits[0], (testing::RecordedRect{0, 0, 1024, 768}));
        // The set-pixel-format message for 16-bit 5-6-5 colour: it carries the maxima 31, 63 and
        // 31 as 16-bit values and the shifts 11, 5 and 0, with three padding bytes after the type
        // and three at the end. The comparison below also fixes the order: encodings, format,
        // request.
        const std::string pixelFormat16 = Bytes({0, 0, 0, 0, 16, 16, 0, 1, 0, 31, 0, 63, 0, 31, 11, 5, 0, 0, 0, 0});
        const std::string fullRequest = Bytes({3, 0, 0, 0, 0, 0}) + U16(1024) + U16(768);
        EXPECT_EQ(c.callbacks.TakeSent(), DefaultEncodingsMessage() + pixelFormat16 + fullRequest);
    }
}

TEST_F(VncServerInitTest, KeepsTheFirst255BytesOfALongNameAndSkipsTheRestAsItArrives) {
    const std::string name(100000, 'n');
    // The first 20 bytes of the header are kept and a length of 100000 replaces the name length of
    // 0. The name then comes in 25 pieces; an empty pending buffer at the end shows that the
    // excess was consumed, not stored.
    ASSERT_GE(connection.Feed(ServerInit(640, 480, "").substr(0, 20) + U32(name.size())), 0);
    for (size_t at = 0; at < name.size(); at += 4096) ASSERT_GE(connection.Feed(name.substr(at, 4096)), 0);
    EXPECT_TRUE(connection.pending.empty());
    EXPECT_EQ(std::string(connection.context.desktopName), name.substr(0, 255));
    EXPECT_EQ(connection.context.state, kVncConnected);
}

struct BadInitCase {
    uint16_t width, height;
    int bitsPerPixel, depth;
};

class VncServerInitFaultTest : public VncServerInitTest, public ::testing::WithParamInterface<BadInitCase> {};

TEST_P(VncServerInitFaultTest, FailsWithoutTouchingTheFramebuffer) {
    const BadInitCase& bad = GetParam();
    EXPECT_LT(connection.Feed(ServerInit(bad.width, bad.height, "n", bad.bitsPerPixel, bad.depth)), 0);
    EXPECT_TRUE(connection.callbacks.framebufferInits.empty());
    EXPECT_EQ(connection.callbacks.sent, "");
}

// 24 bits per pixel is not accepted, a depth of 24 does not fit in 16 bits, and the other cases
// have a size vnc_framebuffer_size_allowed refuses.
INSTANTIATE_TEST_SUITE_P(Cases, VncServerInitFaultTest,
                         ::testing::Values(BadInitCase{640, 480, 24, 24}, BadInitCase{640, 480, 16, 24},
                                           BadInitCase{0, 480, 32, 24}, BadInitCase{16385, 2, 32, 24},
                                           BadInitCase{16384, 16384, 32, 24}, BadInitCase{65535, 1, 32, 24}));

// A connection that has finished ServerInit.
class VncConnectedTest : public VncServerInitTest {
protected:
    void SetUp() override {
        VncServerInitTest::SetUp();
        ASSERT_GE(connection.Feed(ServerInit(64, 32, "d")), 0);
        connection.callbacks.TakeSent();
    }
};

TEST_F(VncConnectedTest, FailsOnAnUnknownServerMessageType) {
    for (int type : {4, 5, 30, 150, 255}) {
        EXPECT_LT(connection.Feed(Bytes({type, 0, 0, 0})), 0) << type;
        // The refused bytes may still be pending; without clearing them the next type would not be
        // at the front.
        connection.pending.clear();
    }
}

TEST_F(VncConnectedTest, SetColourMapEntriesStoresColoursInTheFramebufferFormat) {
    // Fills entries 16 to 31; 15 and 32 are checked as untouched neighbours. For i = 1 red is
    // 0x1100, so entry 17 becomes 0x111122FF.
    std::string message = Bytes({1, 0}) + U16(16) + U16(16);
    for (int i = 0; i < 16; ++i) message += U16(0x1100 * i) + U16(0x2200) + U16(0xFF00);
    ASSERT_GE(connection.FeedByteByByte(message), 0);
    EXPECT_EQ(connection.context.colourMap[15], 0u);
    EXPECT_EQ(connection.context.colourMap[32], 0u);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(connection.context.colourMap[16 + i], ((16 + i) << 24) | ((0x11 * i) << 16) | 0x22FF) << i;
    }
}

TEST_F(VncConnectedTest, SetColourMapEntriesPastTheLastEntryIsConsumedWhole) {
    // Ten colours from 250 run four past the end. The message is 66 bytes and the bell after it 1,
    // hence 67; entry 255 takes the sixth colour, whose red is 5.
    std::string message = Bytes({1, 0}) + U16(250) + U16(10);
    for (int i = 0; i < 10; ++i) message += U16(0x0100 * i) + U16(0) + U16(0);
    ASSERT_GE(connection.Feed(message + Bytes({2})), 0);
    EXPECT_EQ(connection.totalConsumed - (connection.totalConsumed - connection.lastConsumed), 67u);
    EXPECT_TRUE(connection.pending.empty());
    EXPECT_EQ(connection.context.colourMap[255], (255u << 24) | (5u << 16));
}

TEST_F(VncConnectedTest, SetColourMapEntriesForBgraExchangesRedAndBlue) {
    connection.context.framebufferFormat = kVnc32BitBGRA;
    ASSERT_GE(connection.Feed(Bytes({1, 0}) + U16(0) + U16(1) + U16(0x1200) + U16(0x3400) + U16(0x5600)), 0);
    EXPECT_EQ(connection.context.colourMap[0], 0x00563412u);
}

TEST_F(VncConnectedTest, ServerCutTextReachesTheOwnerWholeOrSplit) {
    const std::string message = Bytes({3, 0, 0, 0}) + U32(5) + "hello";
    ASSERT_GE(connection.FeedByteByByte(message), 0);
    ASSERT_EQ(connection.callbacks.cutTexts, std::vector<std::string>{"hello"});
}

TEST_F(VncConnectedTest, OverLongCutTextIsSkippedAsItArrivesWithoutAllocation) {
    ASSERT_GE(connection.Feed(Bytes({3, 0, 0, 0}) + U32(0xFFFFFFFF)), 0);
    const std::string chunk(1 << 20, 'x');
    ASSERT_GE(connection.Feed(chunk), 0);
    EXPECT_TRUE(connection.pending.empty());
    EXPECT_EQ(connection.context.skipRemaining, 0xFFFFFFFFull - chunk.size());
    // Cuts the skip short so that the test need not feed 4 GB: with three bytes left, abc ends it
    // and the following 2 is read as a bell.
    connection.context.skipRemaining = 3;
    ASSERT_GE(connection.Feed("abc" + Bytes({2})), 0);
    EXPECT_TRUE(connection.pending.empty());
    EXPECT_TRUE(connection.callbacks.cutTexts.empty());
}

// A whole session as a server sends it: VNC authentication on RFB 3.8,
// ServerInit, then a bell, a colour map and a cut text.
std::string RecordedSession() {
    // Entries 3 and 4 get the same colour, so entry 4 is expected as 0x04ABCDEF.
    std::string colourMap = Bytes({1, 0}) + U16(3) + U16(2);
    for (int i = 0; i < 2; ++i) colourMap += U16(0xAB00) + U16(0xCD00) + U16(0xEF00);
    return "RFB 003.008\n" + Bytes({1, 2}) + std::string(16, '\x5A') + U32(0) + ServerInit(320, 200, "whole") +
           Bytes({2}) + colourMap + Bytes({3, 0, 0, 0}) + U32(4) + "text";
}

struct SessionOutcome {
    int32_t result;
    std::string sent;
    std::vector<std::string> cutTexts;
    uint32_t colour4;
    std::string name;
    size_t pending;
    bool operator==(const SessionOutcome&) const = default;
};

SessionOutcome Outcome(VncTestConnection& connection, int32_t result) {
    // Only success or failure is kept, because the last step's 0 or 1 may depend on where the
    // bytes were cut.
    return {result >= 0 ? 1 : -1, connection.callbacks.sent, connection.callbacks.cutTexts,
            connection.context.colourMap[4], connection.context.desktopName, connection.pending.size()};
}

TEST(VncWholeSessionTest, EverySplitOfTheServersBytesComesToTheSameEnd) {
    const std::string session = RecordedSession();
    VncTestConnection whole;
    const SessionOutcome expected = Outcome(whole, whole.Feed(session));
    ASSERT_EQ(expected.result, 1);
    ASSERT_EQ(expected.cutTexts, std::vector<std::string>{"text"});
    ASSERT_EQ(expected.colour4, 0x04ABCDEFu);
    for (size_t split = 1; split < session.size(); ++split) {
        VncTestConnection connection;
        ASSERT_EQ(Outcome(connection, connection.FeedSplit(session, split)), expected) << "split at " << split;
    }
    VncTestConnection byBytes;
    EXPECT_EQ(Outcome(byBytes, byBytes.FeedByteByByte(session)), expected);
}

TEST_F(VncConnectedTest, BellIsOneByte) {
    ASSERT_GE(connection.Feed(Bytes({2, 2, 2})), 0);
    EXPECT_TRUE(connection.pending.empty());
}

}  // namespace
}  // namespace vopa
