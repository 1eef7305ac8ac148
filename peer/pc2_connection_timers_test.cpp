/*
 * Drives the timers with a manual clock and runner, so timeouts of up to a minute are tested
 * without waiting. Each expiry appends its close reason to `closes`, and After() moves time on and
 * returns what was appended.
 */
#include "peer/pc2_connection_timers.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"

namespace vopa {
namespace {

using Reason = RtcPeerInterface::CloseReason;

class Pc2ConnectionTimersTest : public ::testing::Test {
protected:
    void SetUp() override { timers.SetRunner(&runner); }

    // Moves the clock on and runs what came due.
    std::vector<int> After(int64_t seconds, int32_t microseconds = 0) {
        clock.Advance(TimeVal{seconds, microseconds});
        runner.RunPending();
        // Handing the list over also empties it, so each call reports just the closes since the
        // one before.
        return std::exchange(closes, {});
    }

    // The order matters: the runner is built on the clock, and `timers`, declared last, is
    // destroyed before the things it uses.
    testing::ManualClock clock;
    testing::ManualThreadRunner runner{clock};
    std::vector<int> closes;
    Pc2ConnectionTimers timers{[this](Reason reason) { closes.push_back(reason); }};
};

TEST_F(Pc2ConnectionTimersTest, Table) {
    struct Case {
        const char* name;
        std::function<void(Pc2ConnectionTimers&)> events;
        int64_t wait;
        std::vector<int> closes;
    };
    // Reasons are 2 for no answer, 3 for not connected and 8 for disconnected; states are 2 for
    // connected and 3 for disconnected. The waits match the default delays of 25, 60 and 30
    // seconds.
    const std::vector<Case> cases = {
        {"no answer", [](auto& t) { t.ConnectStarted(); }, 25, {2}},
        {"no answer yet", [](auto& t) { t.ConnectStarted(); }, 24, {}},
        {"answered", [](auto& t) { t.ConnectStarted(); t.RemoteAnswerAccepted(); }, 100, {}},
        {"never connected", [](auto& t) { t.RemoteDescriptionAccepted(); }, 60, {3}},
        {"connected", [](auto& t) { t.RemoteDescriptionAccepted(); t.StateChanged(2); }, 100, {}},
        {"disconnected too long", [](auto& t) { t.StateChanged(3); }, 30, {8}},
        {"back in time", [](auto& t) { t.StateChanged(3); t.StateChanged(2); }, 100, {}},
        {"closed", [](auto& t) { t.RemoteDescriptionAccepted(); t.StateChanged(3); t.Closed(); }, 100, {}},
        {"failed only logs", [](auto& t) { t.StateChanged(4); }, 100, {}},
    };
    for (const Case& test : cases) {
        Pc2ConnectionTimers fresh([this](Reason reason) { closes.push_back(reason); });
        fresh.SetRunner(&runner);
        test.events(fresh);
        EXPECT_EQ(After(test.wait), test.closes) << test.name;
        // Drops what is still armed. After "no answer yet" a timer has one second left and would
        // otherwise come due during the next case.
        fresh.SetRunner(nullptr);
    }
}

TEST_F(Pc2ConnectionTimersTest, OnlyTheFirstRemoteDescriptionArmsTheConnectedTimer) {
    timers.RemoteDescriptionAccepted();
    EXPECT_EQ(After(30), std::vector<int>{});
    // This call at 30 seconds does not restart the timer: the close comes at 60, counted from the
    // first call. The third call, after the expiry, arms nothing either.
    timers.RemoteDescriptionAccepted();
    EXPECT_EQ(After(30), std::vector<int>{3});
    timers.RemoteDescriptionAccepted();
    EXPECT_EQ(After(100), std::vector<int>{});
}

TEST_F(Pc2ConnectionTimersTest, NewDelaysApplyToTimersArmedAfterwards) {
    timers.SetDisconnectedTimeout(1500);
    EXPECT_EQ(timers.disconnectedDelay(), (TimeVal{1, 500000}));
    timers.SetConnectedTimeout(2000);
    timers.SetConnectTimeout(TimeVal{5, 0});
    timers.StateChanged(3);
    // 1500 ms is 1 s and 500000 µs, so one microsecond earlier nothing has fired.
    EXPECT_EQ(After(1, 499999), std::vector<int>{});
    EXPECT_EQ(After(0, 1), std::vector<int>{8});
    timers.ConnectStarted();
    EXPECT_EQ(After(5), std::vector<int>{2});
}

TEST_F(Pc2ConnectionTimersTest, EachDisconnectedReportArmsATimerOfItsOwn) {
    timers.StateChanged(3);
    After(20);
    timers.StateChanged(3);
    // The first timer is due at 30 seconds and the second, armed at 20, at 50. The second report
    // does not replace the first timer, so two closes arrive.
    EXPECT_EQ(After(10), std::vector<int>{8});
    EXPECT_EQ(After(20), std::vector<int>{8});
}

}  // namespace
}  // namespace vopa
