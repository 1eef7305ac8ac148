/*
 * Runs compression negotiation between two real sessions joined by two byte queues. Connect gives
 * each session its outgoing queue, and Deliver moves the bytes by hand, so a test decides which
 * messages arrive in one read. Tests about odd or broken peers connect only b and write a's part
 * into the queue themselves. Results are read from the stats messages each side received, the
 * recorded disconnects and the captured log.
 */
#include "session/control/rtc_compress.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/streams/byte_queue_stream.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_thread_runner.h"
#include "peer/testing/fake_rtc_peer.h"
#include "proto/frame_writer.h"
#include "session/control/rtc_session.h"
#include "session/control/testing/force_disconnect_recorder.h"

namespace vopa {
namespace {

constexpr uint64_t kWireLimit = 64 * 1024 * 1024;

// The JSON field serves as a carrier for any text, so tests can send a payload of a chosen size
// and compare it on arrival.
rtcproto::ControlPeer Stats(const std::string& json) {
    rtcproto::ControlPeer message;
    message.mutable_stats()->mutable_peer_connection()->set_stats_json(json);
    return message;
}

// One side of a session pair: its session, and what reached its control.
struct Side {
    // The session has to be started before its control is watched. The callback keeps a pointer to
    // this Side, so the object must stay where it was built.
    Side(const std::shared_ptr<Logger>& logger, testing::ManualThreadRunner& runner, testing::ManualClock& clock)
        : session(std::make_shared<RtcSession>(logger->GetComponent("session"), &runner, clock.AsClock())) {
        peer->runner = &runner;
        session->Start(peer);
        disconnects.Watch(*session->control());
        received = session->control()->OnControlPeerAndEvent.connect([this](const rtcproto::ControlPeerAndEvent& unit) {
            if (unit.has_peer_in()) messages.push_back(unit.peer_in());
        });
    }
    // Leaves out other messages, such as those of the negotiation, so that counts cover only what
    // a test sent.
    std::vector<std::string> statsReceived() const {
        std::vector<std::string> texts;
        for (const auto& message : messages) {
            if (message.has_stats()) texts.push_back(message.stats().peer_connection().stats_json());
        }
        return texts;
    }
    void Send(const rtcproto::ControlPeer& message) { ASSERT_TRUE(session->control()->Send(message)); }

    std::shared_ptr<testing::FakeRtcPeer> peer = std::make_shared<testing::FakeRtcPeer>();
    std::shared_ptr<RtcSession> session;
    testing::ForceDisconnectRecorder disconnects;
    std::vector<rtcproto::ControlPeer> messages;
    signals::connection received;
};

class RtcCompressTest : public ::testing::Test {
protected:
    RtcCompressTest() {
        // The line about a peer without compression types is logged at debug level, and a test
        // looks for it.
        logger->SetLevelRules({Logger::LevelRule(".*", "debug")});
        logger->SetSinks({sink});
    }

    // Hands each side everything the other wrote since the last call, in one read.
    void Deliver() {
        // The order decides what one call achieves: what b writes in reply is read by a at once,
        // while a's replies stay queued for b until the next call. A full negotiation therefore
        // takes two calls.
        ASSERT_TRUE(b.session->stream().Consume(aToB));
        ASSERT_TRUE(a.session->stream().Consume(bToA));
    }
    void Connect() {
        a.session->stream().SetOutputStream(&aToB);
        b.session->stream().SetOutputStream(&bToA);
    }
    // Feeds `b` one frame as if `a` had written it.
    bool FeedB(const rtcproto::ControlPeer& message) {
        // The frame is written uncompressed, so this works only while b has no decompressor.
        const std::string frame = *proto::EncodeFrame(message);
        EXPECT_TRUE(aToB.Write(frame.data(), frame.size()));
        return b.session->stream().Consume(aToB);
    }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    testing::ManualClock clock;
    testing::ManualThreadRunner runner{clock};
    ByteQueueStream aToB{kWireLimit};
    ByteQueueStream bToA{kWireLimit};
    // Both sides are built from the logger, runner and clock, which must be declared before them.
    Side a{logger, runner, clock};
    Side b{logger, runner, clock};
};

TEST_F(RtcCompressTest, TwoSessionsNegotiateZstdAndKeepTalkingBothWays) {
    Connect();
    Deliver();  // each reads the other's PeerInfoMesg and answers with CompressionStart
    EXPECT_TRUE(a.session->stream().compressing());
    EXPECT_TRUE(b.session->stream().compressing());
    // Compressed frames behind each CompressionStart, read together with it.
    const std::string large(5000, 'j');
    a.Send(Stats("a1"));
    a.Send(Stats(large));
    b.Send(Stats("b1"));
    // Here b reads a's plain CompressionStart and the compressed frames behind it in one go, so
    // its stream has to change over in the middle of the input.
    Deliver();
    EXPECT_TRUE(a.session->stream().decompressing());
    EXPECT_TRUE(b.session->stream().decompressing());
    EXPECT_EQ(b.statsReceived(), (std::vector<std::string>{"a1", large}));
    EXPECT_EQ(a.statsReceived(), (std::vector<std::string>{"b1"}));

    for (int i = 0; i < 50; ++i) {
        a.Send(Stats("a" + std::to_string(i) + large));
        b.Send(Stats("b" + std::to_string(i)));
    }
    const uint64_t onTheWire = aToB.Available();
    Deliver();
    // The messages hold more than 250000 bytes of text, and fewer than 25000 may be on the wire.
    EXPECT_LT(onTheWire, 50 * large.size() / 10) << "compressed";
    // That is "a1", the large text and the 50 from the loop; the other side has "b1" and its 50.
    ASSERT_EQ(b.statsReceived().size(), 52u);
    EXPECT_EQ(b.statsReceived().back(), "a49" + large);
    ASSERT_EQ(a.statsReceived().size(), 51u);
    EXPECT_EQ(a.statsReceived().back(), "b49");
    EXPECT_TRUE(a.disconnects.errors.empty());
    EXPECT_TRUE(b.disconnects.errors.empty());
}

TEST_F(RtcCompressTest, MessageSplitAcrossReadsIsDeliveredWhenWhole) {
    Connect();
    Deliver();
    // The second call brings a's CompressionStart to b and empties the queue, so the bytes taken
    // below are the one compressed frame.
    Deliver();
    const std::string large(20000, 'q');
    a.Send(Stats(large));
    // Copied out before the queue is emptied, since Data points into the queue's own memory.
    const std::string frame(reinterpret_cast<const char*>(aToB.Data()), aToB.Available());
    aToB.Consume(aToB.Available());
    ASSERT_TRUE(aToB.Write(frame.data(), frame.size() / 2));
    // Half a frame is a successful read that delivers nothing; the bytes stay queued until the
    // second half joins them.
    ASSERT_TRUE(b.session->stream().Consume(aToB));
    EXPECT_TRUE(b.statsReceived().empty());
    ASSERT_TRUE(aToB.Write(frame.data() + frame.size() / 2, frame.size() - frame.size() / 2));
    ASSERT_TRUE(b.session->stream().Consume(aToB));
    EXPECT_EQ(b.statsReceived(), (std::vector<std::string>{large}));
}

TEST_F(RtcCompressTest, ReadThatDecompressesPastOneMessageLimitIsTakenInTurns) {
    Connect();
    Deliver();
    Deliver();
    // Together far more than one message may be, each well within it.
    const std::string large(12 * 1024 * 1024, 'z');
    // The six messages make 72 MiB of plain text. The filter stops after the third, at 36 MiB,
    // because that is over its mark of 32 MiB and 16 bytes; the session takes those three, and a
    // second turn decodes the others.
    for (int i = 0; i < 6; ++i) a.Send(Stats(std::to_string(i) + large));
    // Shows that all six are waiting in the queue together, so a single read has to deal with
    // them.
    ASSERT_LT(aToB.Available(), 1024u * 1024u);
    Deliver();
    const std::vector<std::string> received = b.statsReceived();
    ASSERT_EQ(received.size(), 6u);
    EXPECT_EQ(received[5], "5" + large);
    EXPECT_TRUE(b.disconnects.errors.empty());
}

TEST_F(RtcCompressTest, PeerWithoutZstdGetsAPlainStream) {
    // Only b gets an output; a stays silent, so the queue to b holds just what the test feeds.
    b.session->stream().SetOutputStream(&bToA);
    // The first pass lists no types at all, which gives the log line checked below; the second
    // lists one that is not zstd. Neither may start compression or cause a disconnect.
    for (const bool listsZero : {false, true}) {
        rtcproto::ControlPeer info;
        info.mutable_peer_info()->set_protocol_version(1);
        if (listsZero) info.mutable_peer_info()->add_compression_types(rtcproto::COMPRESSION_TYPE_0);
        ASSERT_TRUE(FeedB(info));
    }
    EXPECT_FALSE(b.session->stream().compressing());
    EXPECT_TRUE(b.disconnects.errors.empty());
    EXPECT_TRUE(sink->HasText("No compression types supported by peer"));
}

TEST_F(RtcCompressTest, PeerInfoAfterCompressionStarted) {
    b.session->stream().SetOutputStream(&bToA);
    rtcproto::ControlPeer zstd;
    zstd.mutable_peer_info()->add_compression_types(rtcproto::COMPRESSION_TYPE_ZSTD);
    ASSERT_TRUE(FeedB(zstd));
    ASSERT_TRUE(b.session->stream().compressing());
    // Still fed plain, although b now compresses: that concerns what b sends, not what it reads.
    ASSERT_TRUE(FeedB(zstd));
    EXPECT_TRUE(b.disconnects.errors.empty()) << "asking again for what is in force";

    rtcproto::ControlPeer plain;
    plain.mutable_peer_info()->set_protocol_version(1);
    // This information lists no zstd while compression is running, so it is refused. The read
    // itself succeeds, because a refusal disconnects through the control and does not fail the
    // stream.
    ASSERT_TRUE(FeedB(plain));
    ASSERT_EQ(b.disconnects.errors.size(), 1u);
    EXPECT_EQ(b.disconnects.errors[0].code(), rtcproto::ErrorMesg::CODE_UNKNOWN_COMPRESSION_METHOD);
    EXPECT_EQ(b.disconnects.errors[0].text(), "Unknown compression method");
    // The log has the specific reason, while the error above carries the general text.
    EXPECT_TRUE(sink->HasText("Forcing disconnect: Trying to change compression type - Error: 10"));
}

TEST_F(RtcCompressTest, CompressionStartOfAnUnknownType) {
    b.session->stream().SetOutputStream(&bToA);
    // One start names a type other than zstd and one has no method; each must cause its own
    // disconnect, hence two errors below.
    for (const bool withType : {true, false}) {
        rtcproto::ControlPeer start;
        start.mutable_compression_start();
        if (withType) start.mutable_compression_start()->set_method(rtcproto::COMPRESSION_TYPE_0);
        ASSERT_TRUE(FeedB(start));
    }
    ASSERT_EQ(b.disconnects.errors.size(), 2u);
    EXPECT_EQ(b.disconnects.errors[0].code(), rtcproto::ErrorMesg::CODE_UNKNOWN_COMPRESSION_METHOD);
    EXPECT_TRUE(sink->HasText("Forcing disconnect: Unknown compression type - Error: 10"));
    EXPECT_FALSE(b.session->stream().decompressing());
}

TEST_F(RtcCompressTest, UnreadableCompressedFrameEndsTheStream) {
    b.session->stream().SetOutputStream(&bToA);
    rtcproto::ControlPeer start;
    start.mutable_compression_start()->set_method(rtcproto::COMPRESSION_TYPE_ZSTD);
    const std::string frame = *proto::EncodeFrame(start);
    // The bad frame follows the start message in the same write, so it is met by the decompressor
    // that message has just installed. Its length is one over the limit and fails without waiting
    // for a payload.
    const std::string bytes = frame + std::string("\x01\x81\x80\x80\x10", 5);  // a payload over the limit
    ASSERT_TRUE(aToB.Write(bytes.data(), bytes.size()));
    EXPECT_FALSE(b.session->stream().Consume(aToB));
    // Proves that the start message was handled before the read failed.
    EXPECT_TRUE(b.session->stream().decompressing());
}

}  // namespace
}  // namespace vopa
