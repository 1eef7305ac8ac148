/*
 * Drives RtcSession from both ends of its control stream. Feed puts encoded frames into a byte
 * queue and lets the session consume them; the parts it lets through arrive in units by way of its
 * control's signal. What the session sends is parsed back by FrameStream. Posted and timed work
 * runs only when a test pumps the manual runner, so a test can also check that something has not
 * happened yet.
 */
#include "session/control/rtc_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/logging/logger.h"
#include "base/streams/byte_output_stream.h"
#include "base/streams/byte_queue_stream.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_thread_runner.h"
#include "peer/testing/fake_rtc_peer.h"
#include "platform/testing/wait_for.h"
#include "proto/frame_reader.h"
#include "proto/frame_writer.h"

namespace vopa {
namespace {

// 64 MiB, twice the frame limit tested below, so that limit is met in the session and not in the
// queue.
constexpr uint64_t kQueueLimit = 64 * 1024 * 1024;

// A frame is the message's length as a base-128 varint, then its bytes. A ping is 02 2a 00: length
// 2, then field 5 with an empty body.
std::string Frame(const rtcproto::ControlPeer& message) { return *proto::EncodeFrame(message); }

// Touching the empty sub-message is enough to mark it present, which is what has_ping reports.
rtcproto::ControlPeer Ping() {
    rtcproto::ControlPeer message;
    message.mutable_ping();
    return message;
}

rtcproto::ControlPeer PeerInfo(bool supportsPeerSignal) {
    rtcproto::ControlPeer message;
    message.mutable_peer_info()->set_supports_peer_signal(supportsPeerSignal);
    return message;
}

rtcproto::ControlPeer Stats(const std::string& json) {
    rtcproto::ControlPeer message;
    message.mutable_stats()->mutable_peer_connection()->set_stats_json(json);
    return message;
}

// Every frame written, parsed.
class FrameStream : public ByteOutputStream {
public:
    // Expects each Write to carry exactly one whole frame. The entry is added before parsing, so a
    // frame that fails to parse is still counted among the messages besides failing the test.
    bool Write(const void* data, uint64_t length) override {
        rtcproto::ControlPeer& message = messages.emplace_back();
        const auto read = proto::ReadFrame({static_cast<const uint8_t*>(data), length}, message);
        EXPECT_EQ(read.status, proto::FrameStatus::Parsed);
        return true;
    }
    // Returns copies, which stay valid when messages grows or is cleared later.
    std::vector<rtcproto::ControlPeer> peerInfos() const {
        std::vector<rtcproto::ControlPeer> found;
        for (const auto& message : messages) {
            if (message.has_peer_info()) found.push_back(message);
        }
        return found;
    }
    std::vector<rtcproto::ControlPeer> messages;
};

// Deriving from has_slots lets sigslot drop the connection when this object goes, so it may die
// before the signal it listens to.
class MediaRequestSlot : public sigslot::has_slots<sigslot::single_threaded> {
public:
    void On(RtcControl*, rtcproto::AddDesktopMediaStream&) { ++requests; }
    int requests = 0;
};

class RtcSessionTest : public ::testing::Test {
protected:
    ~RtcSessionTest() override {
        // First stops units from arriving, then ends the session by hand: output and units are
        // declared after it and would otherwise be destroyed while it still exists.
        received.disconnect();
        session.reset();
        // Statistics frames are parsed on thread pool 0, whose result is
        // posted to the runner: the runner must outlive those posts. Each
        // parse holds a log component until its task ends.
        platform::testing::WaitFor([&] { return logger->ComponentCount() == 0; });
    }
    RtcSessionTest() {
        // Every component logs at trace level, so the tests can look for any message in the sink.
        logger->SetLevelRules({Logger::LevelRule(".*", "trace")});
        logger->SetSinks({sink});
        peer->runner = &runner;
        peer->peerId = "host-1";
        session->Start(peer);
        received = session->control()->OnControlPeerAndEvent.connect([this](const rtcproto::ControlPeerAndEvent& unit) {
            if (unit.has_peer_in()) units.push_back(unit.peer_in());
        });
    }

    // Bytes of an unfinished frame stay in input, and the next call adds to them. An ASSERT here
    // leaves just this helper, not the calling test, and consumed keeps the result of the last
    // call alone.
    void Feed(const std::string& bytes) {
        ASSERT_TRUE(input.Write(bytes.data(), bytes.size()));
        consumed = session->Consume(input);
    }
    void ReadyWithPeer(bool supportsPeerSignal) {
        session->SetOutputStream(&output);
        Feed(Frame(PeerInfo(supportsPeerSignal)));
    }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    testing::ManualClock clock;
    testing::ManualThreadRunner runner{clock};
    std::shared_ptr<testing::FakeRtcPeer> peer = std::make_shared<testing::FakeRtcPeer>();
    std::shared_ptr<RtcSession> session =
        std::make_shared<RtcSession>(logger->GetComponent("session"), &runner, clock.AsClock());
    ByteQueueStream input{kQueueLimit};
    FrameStream output;
    bool consumed = true;
    std::vector<rtcproto::ControlPeer> units;
    signals::connection received;
};

TEST_F(RtcSessionTest, ReaderTakesEveryFrameWhateverTheChunking) {
    // With 300 characters the frame is longer than 127 bytes, so its length prefix takes two bytes
    // and one of the cuts falls between them.
    const std::string third = Frame(Stats(std::string(300, 'x')));
    const std::string stream = Frame(Ping()) + Frame(PeerInfo(true)) + third;
    // Everything up to the middle of the third frame. The loop cuts this part at each position,
    // both ends included, so one of the two chunks is sometimes empty.
    const size_t halfWay = stream.size() - third.size() / 2;
    for (size_t split = 0; split <= halfWay; ++split) {
        SCOPED_TRACE(split);
        units.clear();
        Feed(stream.substr(0, split));
        Feed(stream.substr(split, halfWay - split));
        ASSERT_EQ(units.size(), 2u);
        EXPECT_TRUE(units[0].has_ping());
        EXPECT_TRUE(units[1].has_peer_info());
        // Comes down to the third frame's size less its half, rounded up: of a frame of 311 bytes,
        // 156 are held back here and 155 are still to come.
        EXPECT_EQ(input.Available(), stream.size() - third.size() / 2 - (stream.size() - third.size()));
        // Completes the third frame and empties the queue, so the next round starts on a frame
        // boundary with the same session.
        Feed(stream.substr(halfWay));
        ASSERT_EQ(units.size(), 3u);
        EXPECT_EQ(units[2].stats().peer_connection().stats_json().size(), 300u);
        EXPECT_EQ(input.Available(), 0u);
        EXPECT_TRUE(consumed);
    }
}

TEST_F(RtcSessionTest, ReaderEdgeFrames) {
    struct Case {
        const char* label;
        std::string bytes;
        size_t messages;
        bool pingLast;
    };
    const std::string corrupt("\x03\x0a\x7f\x00", 4);  // field 1 announcing 127 bytes of which one follows
    // The prefix holds the value 2 followed by nine groups of zero, spread over ten bytes, the
    // longest form of a 64-bit varint. The two bytes after it are the ping.
    const std::string tenBytePing("\x82\x80\x80\x80\x80\x80\x80\x80\x80\x00\x2a\x00", 12);
    // All cases share one session, so a corrupt frame must be skipped without ending the stream.
    // An empty frame still yields a unit, one without a ping.
    for (const Case& c : {Case{"zero-length frame", std::string(1, '\0'), 1, false},
                          Case{"corrupt frame, then good ones", corrupt + Frame(Ping()) + Frame(Ping()), 2, true},
                          Case{"ten-byte length prefix", tenBytePing, 1, true}}) {
        SCOPED_TRACE(c.label);
        units.clear();
        Feed(c.bytes);
        EXPECT_TRUE(consumed);
        EXPECT_EQ(input.Available(), 0u) << "frames behind a corrupt one are handled at once";
        ASSERT_EQ(units.size(), c.messages);
        EXPECT_EQ(units.back().has_ping(), c.pingLast);
    }
    EXPECT_TRUE(sink->HasText("Unable to parse message from stream - skipping"));
}

TEST_F(RtcSessionTest, FrameLengthOverTheLimitEndsTheStream) {
    // The fourth byte holds 16 at bit 21: 16 << 21 = 33554432, exactly the limit.
    const std::string atLimit("\x80\x80\x80\x10", 4);  // 32 MiB
    Feed(atLimit);
    EXPECT_TRUE(consumed) << "a frame of the limit is waited for";
    EXPECT_EQ(input.Available(), 4u);
    // The prefix is left in the queue while its body is awaited. It must go, or the next bytes
    // would be read as that body.
    input.Consume(4);

    const std::string overLimit("\x81\x80\x80\x10", 4);  // 32 MiB + 1
    Feed(overLimit);
    EXPECT_FALSE(consumed);
    EXPECT_TRUE(sink->HasText("Control frame of 33554433 bytes is over the limit of 33554432 - closing the stream"));
    // With the offending prefix taken out, a good ping is all that's left to read. That it is
    // refused shows the session remembers the broken stream.
    input.Consume(4);
    Feed(Frame(Ping()));
    EXPECT_FALSE(consumed) << "nothing more is read from a broken stream";
    EXPECT_TRUE(units.empty());

    // Needs a new session, since the first one accepts nothing more.
    auto other = std::make_shared<RtcSession>(logger->GetComponent("session"), &runner, clock.AsClock());
    ByteQueueStream malformed{kQueueLimit};
    // Ten bytes with the continuation bit set: the length has not ended where the longest valid
    // varint must.
    ASSERT_TRUE(malformed.Write("\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x00", 11));
    EXPECT_FALSE(other->Consume(malformed));
}

TEST_F(RtcSessionTest, PeerInfoOnEveryAttachOfAStreamInPlaceOfNone) {
    int ready = 0;
    const auto readyCount = session->control()->OnControlReady.connect([&] { ++ready; });
    session->SetOutputStream(&output);
    FrameStream second;
    // Swapping one stream for another is no new attach: neither a ready signal nor peer
    // information follows.
    session->SetOutputStream(&second);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(output.peerInfos().size(), 1u);
    EXPECT_TRUE(second.peerInfos().empty());

    // Detaching first makes the next stream count as an attach in place of none, so both are
    // repeated.
    session->SetOutputStream(nullptr);
    session->SetOutputStream(&output);
    EXPECT_EQ(ready, 2);
    ASSERT_EQ(output.peerInfos().size(), 2u);

    const std::vector<rtcproto::ControlPeer> sent = output.peerInfos();
    const rtcproto::PeerInfoMesg& info = sent[0].peer_info();
    // The two extra bytes are the field's tag and its one-byte length. Any further field in the
    // message would make the difference larger.
    EXPECT_EQ(sent[0].ByteSizeLong(), info.ByteSizeLong() + 2)
        << "nothing but the peer information";
    // Zero and false values are checked together with their presence: the peer can tell a stated
    // false from a field left out, and the authentication flags must be left out when no methods
    // are set.
    EXPECT_TRUE(info.has_os_kind());
    EXPECT_EQ(info.os_kind(), 0);
    EXPECT_EQ(info.protocol_version(), 1);
    EXPECT_FALSE(info.has_supports_interactive_auth());
    EXPECT_FALSE(info.has_flag_4());
    EXPECT_FALSE(info.has_supports_anonymous_auth());
    EXPECT_TRUE(info.supports_resolution_change() && info.supports_text_key_up() && info.flag_8() && info.flag_9());
    EXPECT_TRUE(info.has_supports_audio() && !info.supports_audio());
    EXPECT_TRUE(info.has_max_virtual_displays() && info.max_virtual_displays() == 0);
    EXPECT_TRUE(info.has_supports_lock_screen() && !info.supports_lock_screen());
    EXPECT_TRUE(info.supports_peer_signal());
    EXPECT_TRUE(info.has_supports_audio_capture_selection());
    EXPECT_FALSE(info.supports_audio_capture_selection()) << "the back-end's newer features";
    ASSERT_EQ(info.compression_types_size(), 1) << "zstd, added once";
    EXPECT_EQ(info.compression_types(0), rtcproto::COMPRESSION_TYPE_ZSTD);
    // A repeated field grows when the same message is filled twice, so the second announcement is
    // checked as well.
    EXPECT_EQ(sent[1].peer_info().compression_types_size(), 1);
}

TEST_F(RtcSessionTest, AuthMethodsAreAnnounced) {
    // Has to come before the stream, because attaching one sends the peer information at once.
    session->SetAuthMethods({1, 2, 3});
    session->SetOutputStream(&output);
    const std::vector<rtcproto::ControlPeer> sent = output.peerInfos();
    ASSERT_EQ(sent.size(), 1u);
    const rtcproto::PeerInfoMesg& info = sent[0].peer_info();
    EXPECT_TRUE(info.supports_interactive_auth());
    EXPECT_TRUE(info.flag_4());
    EXPECT_TRUE(info.supports_anonymous_auth());
}

TEST_F(RtcSessionTest, StatisticsAreRequestedAQuarterSecondAfterControlReady) {
    session->SetOutputStream(&output);
    // The time is in seconds and microseconds: 249 ms pass without a request, and one more
    // completes the 250.
    runner.RunFor(clock, TimeVal{0, 249000});
    EXPECT_EQ(peer->statsRequests, 0);
    runner.RunFor(clock, TimeVal{0, 1000});
    EXPECT_EQ(peer->statsRequests, 1);
}

TEST_F(RtcSessionTest, PeerSignalsGoInBandOnlyWhenThePeerTakesThemOnAConnectedConnection) {
    struct Case {
        const char* label;
        bool stream;
        bool peerTakesSignals;
        int32_t state;
        bool handled;
    };
    // The first case meets all three conditions; each of the others takes away exactly one.
    for (const Case& c : {Case{"all conditions", true, true, RtcPeerInterface::kStateConnected, true},
                          Case{"no stream", false, true, RtcPeerInterface::kStateConnected, false},
                          Case{"peer does not take them", true, false, RtcPeerInterface::kStateConnected, false},
                          Case{"still connecting", true, true, RtcPeerInterface::kStateConnecting, false}}) {
        SCOPED_TRACE(c.label);
        auto casePeer = std::make_shared<testing::FakeRtcPeer>();
        casePeer->runner = &runner;
        casePeer->state = c.state;
        RtcSession caseSession(logger->GetComponent("session"), &runner, clock.AsClock());
        caseSession.Start(casePeer);
        FrameStream caseOutput;
        // Every case starts with a stream, so the peer's information is read under the same
        // conditions. The case without one detaches it afterwards.
        caseSession.SetOutputStream(&caseOutput);
        ByteQueueStream caseInput{kQueueLimit};
        const std::string info = Frame(PeerInfo(c.peerTakesSignals));
        ASSERT_TRUE(caseInput.Write(info.data(), info.size()));
        caseSession.Consume(caseInput);
        if (!c.stream) caseSession.SetOutputStream(nullptr);
        // Drops the peer information written on attach, leaving the signal as the only message
        // that can be counted.
        caseOutput.messages.clear();

        bool handled = false;
        // One control byte and six letters, with the length given explicitly: the signal must pass
        // as raw bytes. The session answers through handled, and on false it must have written
        // nothing.
        casePeer->DirectSend(std::string("\x05signal", 7), handled);
        EXPECT_EQ(handled, c.handled);
        ASSERT_EQ(caseOutput.messages.size(), c.handled ? 1u : 0u);
        if (c.handled) {
            EXPECT_EQ(caseOutput.messages[0].peer_signal().signal(), std::string("\x05signal", 7));
        }
    }
}

TEST_F(RtcSessionTest, InBandPeerSignalReachesTheConnectionOnItsRunner) {
    ReadyWithPeer(true);
    rtcproto::ControlPeer message;
    message.mutable_peer_signal()->set_signal("payload");
    Feed(Frame(message));
    EXPECT_TRUE(peer->processedMessages.empty()) << "posted, not run inside the read";
    runner.RunPending();
    ASSERT_EQ(peer->processedMessages.size(), 1u);
    EXPECT_EQ(peer->processedMessages[0].peerId, "host-1");
    EXPECT_EQ(peer->processedMessages[0].data, "payload");
}

TEST_F(RtcSessionTest, AuthenticationGateHoldsTheMediaRequestAndReplaysItOnce) {
    // A required method closes the gate until a result arrives.
    session->SetAuthMethods({2});
    session->SetOutputStream(&output);
    MediaRequestSlot media;
    session->control()->SignalAddDesktopMediaStream.connect(&media, &MediaRequestSlot::On);

    // One message with parts for both sides of the gate: the ping may pass, while the input and
    // the media request may not.
    rtcproto::ControlPeer mixed = Ping();
    mixed.mutable_desktop_client()->mutable_input();
    mixed.mutable_desktop_client()->mutable_add_media_stream()->set_audio(true);
    Feed(Frame(mixed));
    ASSERT_EQ(units.size(), 1u);
    EXPECT_TRUE(units[0].has_ping());
    EXPECT_FALSE(units[0].has_desktop_client()) << "only the gate's parts pass";
    EXPECT_EQ(media.requests, 0);

    rtcproto::ControlEvent succeeded;
    succeeded.mutable_auth_succeeded()->set_access_mask(AccessMask::kView | AccessMask::kControl);
    session->control()->HandleControlEvent(succeeded, false);
    // No frame was fed since the first check, so this request is the held one, replayed by the
    // success.
    EXPECT_EQ(media.requests, 1);
    EXPECT_EQ(session->control()->accessMask().bits(), AccessMask::kView | AccessMask::kControl);

    // The narrower mask would show if the second result replaced the first.
    RtcControl::AuthInfo second;
    second.access = AccessMask::kView;
    session->SetAuthInfo(second);
    EXPECT_EQ(media.requests, 1) << "a refused result replays nothing";
    EXPECT_EQ(session->control()->accessMask().bits(), AccessMask::kView | AccessMask::kControl);
    EXPECT_TRUE(sink->HasText("Tried to set auth info multiple times"));

    units.clear();
    Feed(Frame(mixed));
    ASSERT_EQ(units.size(), 1u);
    EXPECT_TRUE(units[0].has_desktop_client()) << "everything passes once authenticated";
    // One replayed and one passed directly. A held request that was replayed again would make it
    // three.
    EXPECT_EQ(media.requests, 2);
}

TEST_F(RtcSessionTest, ClosedConnectionClosesTheSessionAndStopsThePing) {
    int closing = 0;
    const auto closings = session->control()->OnSessionClosing.connect([&] { ++closing; });
    session->SetOutputStream(&output);
    peer->Closed(connect::PeerConnectionCloseMesg::CLOSE_REASON_DISCONNECT_TIMEOUT);
    EXPECT_EQ(closing, 1);
    // Forgets what was written before the close, so a ping found after two simulated minutes can
    // only come from a timer that still runs.
    output.messages.clear();
    runner.RunFor(clock, TimeVal{120, 0});
    for (const auto& message : output.messages) EXPECT_FALSE(message.has_ping());
}

using RtcSessionDeathTest = RtcSessionTest;

// GoogleTest runs suites whose name ends in DeathTest before the others. The alias gives the
// fixture such a name.
TEST_F(RtcSessionDeathTest, ReadingOffTheSessionsThreadFailsADebugBuild) {
    // The death is expected in debug builds alone; otherwise the statement simply runs, here with
    // an empty input. The thread is joined inside it, so the session outlives the call.
    EXPECT_DEBUG_DEATH(std::thread([&] { session->Consume(input); }).join(),
                       "RtcSession::Consume: called off the thread of the runner it belongs to");
}

}  // namespace
}  // namespace vopa
