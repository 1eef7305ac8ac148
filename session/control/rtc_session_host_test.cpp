// The control session against the test host on python3-aiortc: our xrtc
// engine offers the "rtc" data channel, the host answers it and speaks the
// control stream on it. The session runs on a manual runner and clock, so
// its 30 s pings are minutes of manual time but moments of real time.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/streams/byte_output_stream.h"
#include "base/streams/byte_queue_stream.h"
#include "base/testing/manual_thread_runner.h"
#include "peer/testing/fake_rtc_peer.h"
#include "platform/testing/line_process.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/xrtc_echo_call.h"
#include "platform/xrtc/xrtc.h"
#include "session/control/rtc_session.h"
#include "session/control/testing/force_disconnect_recorder.h"

namespace vopa {
namespace {

using platform::testing::LineProcess;
using platform::testing::XrtcChannelEnd;

constexpr size_t kMessageSize = 16 * 1024;
constexpr uint64_t kQueuedLimit = 1024 * 1024;
// Real time, unlike the session's clock, so a host that hangs fails the test instead of blocking
// it.
constexpr auto kWaitLimit = std::chrono::seconds(30);

// Writes each frame as data-channel messages.
class ChannelOutput : public ByteOutputStream {
public:
    explicit ChannelOutput(XrtcChannelEnd& channel) : channel_(channel) {}
    bool Write(const void* data, uint64_t length) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Send takes a vector, hence the copy; an empty result from it means success.
        return channel_.Send(std::vector<uint8_t>(bytes, bytes + length), kMessageSize, kQueuedLimit).empty();
    }

private:
    XrtcChannelEnd& channel_;
};

// Runs the session, the call and the host process together from the test's own thread. Nothing
// reaches the session by itself: Pump hands over received bytes and runs due tasks, and WaitFor
// keeps pumping while it reads the host's output. Host and network move in real time, the session
// in manual time, so a test advances the clock and then waits for the effect.
class RtcSessionHostTest : public ::testing::Test {
protected:
    RtcSessionHostTest() { peer->runner = &runner; }
    void SetUp() override { XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_WARNING); }

    // Starts the host with `options`, makes the call and attaches the session.
    void Connect(std::vector<std::string> options) {
        std::vector<std::string> arguments{"/usr/bin/python3", "-m", "test_host", "--answer-stdin"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        host = std::make_unique<LineProcess>(arguments);
        ASSERT_TRUE(host->started());
        std::string offer;
        ASSERT_EQ(call.MakeOffer(offer), "");
        ASSERT_TRUE(host->WriteLine(offer));
        std::optional<std::string> answer;
        ASSERT_TRUE(WaitFor([&](const std::string& line) {
            // The prefix with its space is 7 characters long, and the remainder of the line is the
            // answer.
            if (line.rfind("answer ", 0) == 0) answer = line.substr(7);
            return answer.has_value();
        }));
        ASSERT_EQ(call.AcceptAnswer(*answer), "");

        // Both observers are in place before Start, so an early ping or disconnect is counted too.
        disconnects.Watch(*session->control());
        pings = session->control()->OnPing.connect([this](const rtcproto::PingMesg&) { ++peerPings; });
        session->Start(peer);
        // Last, because this makes the control ready and sends our peer information, which needs
        // the connections made in Start.
        session->stream().SetOutputStream(&output);
    }

    // Hands what arrived to the session and runs its due tasks.
    void Pump() {
        const std::vector<uint8_t> bytes = call.channel().TakeReceived();
        // Once Consume has returned false the session is given no more bytes; what still arrives
        // is taken from the channel and dropped.
        if (!bytes.empty() && streamReadable) {
            ASSERT_TRUE(input.Write(bytes.data(), bytes.size()));
            streamReadable = session->stream().Consume(input);
        }
        // Runs what is due at the present manual time and does not move the clock.
        runner.RunPending();
    }

    // Pumps until `done` holds for a line of the host's, or for nothing (an
    // empty line) when the condition is on our side.
    bool WaitFor(const std::function<bool(const std::string&)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            Pump();
            // Checked after pumping and before reading, so a condition on our side holds even if
            // the host prints nothing. The predicate must therefore cope with an empty line.
            if (done("")) return true;
            // The wait of up to 20 ms for a line also keeps the loop from spinning.
            if (const std::optional<std::string> line = host->ReadLine(std::chrono::milliseconds(20))) {
                hostEvents.push_back(*line);
                if (done(*line)) return true;
            }
        }
        return false;
    }
    // Looks at lines read from now on, not at those in hostEvents. A ping line that satisfied one
    // round cannot satisfy the next, but an event that passed during an earlier wait is not found
    // either.
    bool WaitForHostEvent(const std::string& event) {
        return WaitFor([&](const std::string& line) { return line == event; });
    }
    std::string HostEvents() const {
        std::string text;
        for (const std::string& event : hostEvents) {
            // Left out because a host pinging ten times a second would bury the other events in a
            // failure message.
            if (event != "ping_sent") text += event + "; ";
        }
        return text;
    }
    // Moves the session's clock on, running what falls due on the way.
    void AdvanceSessionClock(const TimeVal& by) { runner.RunFor(clock, by); }

    // Both variables must be set before Connect starts the host: the first lets Python find the
    // test_host module, the second keeps it from writing bytecode files into the source tree.
    platform::testing::ScopedEnvironment pythonPath{"PYTHONPATH", VOPA_SOURCE_DIR "/testing/peers"};
    platform::testing::ScopedEnvironment noBytecode{"PYTHONDONTWRITEBYTECODE", "1"};
    std::shared_ptr<Logger> logger = Logger::Create();
    testing::ManualClock clock;
    testing::ManualThreadRunner runner{clock};
    std::shared_ptr<testing::FakeRtcPeer> peer = std::make_shared<testing::FakeRtcPeer>();
    std::unique_ptr<LineProcess> host;
    platform::testing::XrtcEchoCall call;
    ChannelOutput output{call.channel()};
    // 64 MiB is twice the largest message the session accepts, leaving room for a frame at the
    // limit.
    ByteQueueStream input{64 * 1024 * 1024};
    std::shared_ptr<RtcSession> session =
        std::make_shared<RtcSession>(logger->GetComponent("session"), &runner, clock.AsClock());
    testing::ForceDisconnectRecorder disconnects;
    signals::connection pings;
    int peerPings = 0;
    bool streamReadable = true;
    std::vector<std::string> hostEvents;
};

TEST_F(RtcSessionHostTest, PeerInformationBothWaysAndPingsAnswered) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--ping-interval", "0.1", "--no-compression"}));
    ASSERT_TRUE(WaitForHostEvent("control_received peer_info")) << "our peer information";
    // Tests for presence, not value: it waits until the information has arrived, and the next
    // check looks at what it says.
    ASSERT_TRUE(WaitFor([&](const std::string&) { return session->peerInfo().has_supports_peer_signal(); }))
        << "the host's peer information";
    EXPECT_TRUE(session->peerInfo().supports_peer_signal());
    ASSERT_TRUE(WaitFor([&](const std::string&) { return peerPings >= 2; })) << "the host's pings";

    // Three rounds move the session 90 s on, twice the 45 s limit, so it stays up only if host
    // pings are counted between the steps.
    for (int round = 0; round < 3; ++round) {
        AdvanceSessionClock(TimeVal{30, 0});
        ASSERT_TRUE(WaitForHostEvent("control_received ping")) << round << ": " << HostEvents();
        // A ping of the host's within the session's new time keeps it from timing out.
        const int seen = peerPings;
        ASSERT_TRUE(WaitFor([&](const std::string&) { return peerPings > seen; }));
    }
    EXPECT_TRUE(disconnects.errors.empty()) << "the host's pings keep the session up";
    EXPECT_TRUE(streamReadable);
}

TEST_F(RtcSessionHostTest, BothDirectionsSwitchToZstdAndKeepTalking) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--ping-interval", "0.1"}));
    ASSERT_TRUE(WaitForHostEvent("control_received compression_start")) << HostEvents();
    ASSERT_TRUE(WaitFor([&](const std::string&) { return session->stream().decompressing(); }));
    EXPECT_TRUE(session->stream().compressing());
    const int seen = peerPings;
    // At least three further pings are needed, and they are counted after decompression was
    // switched on.
    ASSERT_TRUE(WaitFor([&](const std::string&) { return peerPings > seen + 2; })) << "the host's zstd frames";
    for (int round = 0; round < 2; ++round) {
        AdvanceSessionClock(TimeVal{30, 0});
        ASSERT_TRUE(WaitForHostEvent("control_received ping")) << "our zstd frames, round " << round;
        // As in the plain case, a ping has to arrive between the two steps, here through the
        // decompressor.
        const int before = peerPings;
        ASSERT_TRUE(WaitFor([&](const std::string&) { return peerPings > before; }));
    }
    EXPECT_TRUE(disconnects.errors.empty());
    EXPECT_TRUE(streamReadable);
}

TEST_F(RtcSessionHostTest, CorruptFrameIsSkippedAndAnOversizedOneEndsTheStream) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--no-compression", "--fault", "corrupt-frame", "--fault", "oversized-frame"}));
    // A frame that fails to parse leaves the stream readable, while one announcing more than the
    // limit makes Consume return false, which ends this wait.
    ASSERT_TRUE(WaitFor([&](const std::string&) { return !streamReadable; }));
    EXPECT_TRUE(session->peerInfo().supports_peer_signal()) << "the frames before the corrupt one were handled";
}

TEST_F(RtcSessionHostTest, HostThatStopsPingingIsDisconnected) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--ping-interval", "0.1", "--no-compression", "--fault", "no-pings"}));
    // The skipped ping shows that the host has reached a ping time and kept silent, so the silence
    // below is the fault at work and not a slow start.
    ASSERT_TRUE(WaitForHostEvent("ping_skipped"));
    AdvanceSessionClock(TimeVal{30, 0});
    ASSERT_TRUE(WaitForHostEvent("control_received ping"));
    // 30 s of silence is within the 45 s limit.
    EXPECT_TRUE(disconnects.errors.empty());
    AdvanceSessionClock(TimeVal{30, 0});
    ASSERT_TRUE(WaitForHostEvent("control_received ping"));
    // The second step makes it 60 s, so this check fails and disconnects once. The ping of the
    // same boundary still reaches the host, which is why the wait above can succeed.
    ASSERT_EQ(disconnects.errors.size(), 1u);
    EXPECT_EQ(disconnects.errors[0].code(), rtcproto::ErrorMesg::CODE_PING_TIMEOUT);
    EXPECT_EQ(disconnects.errors[0].text(), "Ping Timeout");
    EXPECT_EQ(peerPings, 0);
}

}  // namespace
}  // namespace vopa
