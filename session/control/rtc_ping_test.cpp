/*
 * Drives RtcPing on a manual clock and runner, so minutes of keep-alive traffic take no real
 * waiting. Tests feed peer pings and control events into a real RtcControl, move the clock with
 * RunUntil, then compare the times noted by the stream and the errors caught by the disconnect
 * recorder. Pinging starts either by attaching to a control that has a stream or by a
 * control_ready event raised by hand after the stream is set.
 */
#include "session/control/rtc_ping.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/streams/byte_output_stream.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_thread_runner.h"
#include "session/control/rtc_control.h"
#include "session/control/testing/force_disconnect_recorder.h"

namespace vopa {
namespace {

// Milliseconds of the manual clock at each write.
class TimedStream : public ByteOutputStream {
public:
    explicit TimedStream(const testing::ManualClock& clock) : clock_(clock) {}
    bool Write(const void*, uint64_t) override {
        writes.push_back(static_cast<int64_t>(clock_.Now().TotalMicroseconds() / 1000));
        return true;
    }
    std::vector<int64_t> writes;

private:
    const testing::ManualClock& clock_;
};

// The ping is declared last and so destroyed first, while the control, stream, runner and clock it
// works with still exist.
class RtcPingTest : public ::testing::Test {
protected:
    RtcPingTest() {
        logger->SetLevelRules({Logger::LevelRule(".*", "trace")});
        logger->SetSinks({sink});
        control->SetRunner(&runner);
        disconnects.Watch(*control);
    }

    // Moves the clock to `ms` milliseconds of monotonic time.
    void RunUntil(int64_t ms) {
        // The target is absolute: RunUntil(10'000) followed by RunUntil(200'000) runs 190 s, not
        // 200 s.
        runner.RunFor(clock, TimeVal::Until(TimeVal::FromMilliseconds(ms), clock.Now()));
    }
    void PeerPings() {
        rtcproto::ControlPeerAndEvent unit;
        unit.mutable_peer_in()->mutable_ping();
        control->ProcessMessage(unit);
    }
    void Event(void (*fill)(rtcproto::ControlEvent&)) {
        rtcproto::ControlEvent event;
        fill(event);
        control->HandleControlEvent(event, true);
    }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    testing::ManualClock clock;
    testing::ManualThreadRunner runner{clock};
    std::shared_ptr<RtcControl> control = std::make_shared<RtcControl>(logger->GetComponent("session"), "rtc");
    TimedStream stream{clock};
    testing::ForceDisconnectRecorder disconnects;
    RtcPing ping{logger->GetComponent("session"), clock.AsClock()};
};

TEST_F(RtcPingTest, FirstPingOnTheNextBoundaryUnlessItIsUnder3MillisecondsAway) {
    // At 59'999 the boundary is 1 ms off, so the ping comes a full 30 s after attaching, at 89'999
    // and not at 90'000. At 59'996 it is 4 ms off and is taken.
    struct Case {
        int64_t attachMs;
        int64_t firstPingMs;
    };
    for (const Case& c : {Case{59'999, 89'999}, Case{61'000, 90'000}, Case{59'996, 60'000}}) {
        SCOPED_TRACE(c.attachMs);
        testing::ManualClock caseClock;
        testing::ManualThreadRunner caseRunner{caseClock};
        auto caseControl = std::make_shared<RtcControl>(logger->GetComponent("session"), "rtc");
        caseControl->SetRunner(&caseRunner);
        TimedStream caseStream{caseClock};
        caseControl->SetOutputStream(&caseStream);
        RtcPing casePing{logger->GetComponent("session"), caseClock.AsClock()};
        caseClock.Advance(TimeVal::Until(TimeVal::FromMilliseconds(c.attachMs), caseClock.Now()));
        casePing.Attach(caseControl);
        // The longest wait in the table is 30 s. A second ping may fall within the 40 s, so just
        // the first write is compared.
        caseRunner.RunFor(caseClock, TimeVal{40, 0});
        ASSERT_FALSE(caseStream.writes.empty());
        EXPECT_EQ(caseStream.writes[0], c.firstPingMs);
    }
}

TEST_F(RtcPingTest, SilentPeerIsDisconnectedOnceAtTheFirstFailedCheck) {
    control->SetOutputStream(&stream);
    ping.Attach(control);
    RunUntil(10'000);
    PeerPings();
    // The check at 30 s sees 20 s of silence and passes; the one at 60 s sees 50 s, over the 45 s
    // limit. The ping of that boundary is still written, and nothing follows up to 200 s.
    RunUntil(200'000);
    EXPECT_EQ(stream.writes, (std::vector<int64_t>{30'000, 60'000}));
    ASSERT_EQ(disconnects.errors.size(), 1u);
    EXPECT_EQ(disconnects.errors[0].code(), rtcproto::ErrorMesg::CODE_PING_TIMEOUT);
    EXPECT_EQ(disconnects.errors[0].text(), "Ping Timeout");
}

TEST_F(RtcPingTest, PeerPingsKeepTheChannelUp) {
    control->SetOutputStream(&stream);
    ping.Attach(control);
    for (int64_t ms = 20'000; ms <= 300'000; ms += 20'000) {
        RunUntil(ms);
        PeerPings();
    }
    // Boundaries from 30 s to 300 s make ten pings. The longest silence at a check is 20 s, as at
    // 60 s, where the check runs before that moment's peer ping.
    EXPECT_EQ(stream.writes.size(), 10u);
    EXPECT_TRUE(disconnects.errors.empty());
}

TEST_F(RtcPingTest, WaitsForControlReadyAndPostsOnePingWhilePending) {
    ping.Attach(control);
    RunUntil(100'000);
    EXPECT_EQ(runner.NextDelay(), std::nullopt) << "nothing scheduled without a stream";
    control->SetOutputStream(&stream);
    Event([](rtcproto::ControlEvent& event) { event.mutable_control_ready(); });
    RunUntil(110'000);
    // A second ready event while the ping for 120 s is pending must not post another, or two
    // writes would appear at 120'000.
    Event([](rtcproto::ControlEvent& event) { event.mutable_control_ready(); });
    RunUntil(125'000);
    EXPECT_EQ(stream.writes, (std::vector<int64_t>{120'000}));
    EXPECT_TRUE(disconnects.errors.empty()) << "ControlReady counts as a sign of life";
}

TEST_F(RtcPingTest, SessionClosingDropsThePendingPing) {
    control->SetOutputStream(&stream);
    ping.Attach(control);
    Event([](rtcproto::ControlEvent& event) { event.mutable_session_closing(); });
    // The ping pending for 30 s must not run, and no later timeout check may disconnect a session
    // that is closing.
    RunUntil(300'000);
    EXPECT_TRUE(stream.writes.empty());
    EXPECT_TRUE(disconnects.errors.empty());
}

}  // namespace
}  // namespace vopa
