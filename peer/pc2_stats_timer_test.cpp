/*
 * Drives the timer with a manual clock and runner, so seconds pass without real waiting. Each
 * request records the milliseconds since the fixture was made, which lets the tests compare exact
 * times.
 */
#include "peer/pc2_stats_timer.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/testing/manual_thread_runner.h"

namespace vopa {
namespace {

class Pc2StatsTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        timer.Init(&runner, [this] { requests.push_back(ElapsedMs()); });
    }
    int64_t ElapsedMs() const {
        return static_cast<int64_t>(clock.Now().TotalMicroseconds() - start.TotalMicroseconds()) / 1000;
    }
    void RunFor(uint64_t ms) { runner.RunFor(clock, TimeVal::FromMilliseconds(ms)); }

    testing::ManualClock clock;
    testing::ManualThreadRunner runner{clock};
    // Uses the same clock as the runner, as the timer requires.
    Pc2StatsTimer timer{clock.AsClock()};
    const TimeVal start = clock.Now();
    std::vector<int64_t> requests;
};

TEST_F(Pc2StatsTimerTest, NothingIsRequestedBeforeTheFirstStateChange) {
    RunFor(5000);
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(timer.running());
}

TEST_F(Pc2StatsTimerTest, RequestsEverySecondFromASecondAfterTheFirstStateChange) {
    RunFor(300);
    timer.ConnectionStateChanged();
    RunFor(1700);
    // Later changes keep the grid of the first.
    timer.ConnectionStateChanged();
    // Started at 300 ms, the timer fires at 1300, 2300 and 3300. The change at 2000 doesn't shift
    // this, and the run ends at 4000, before the request due at 4300.
    RunFor(2000);
    EXPECT_EQ(requests, (std::vector<int64_t>{1300, 2300, 3300}));
}

TEST_F(Pc2StatsTimerTest, StopEndsTheRequests) {
    timer.ConnectionStateChanged();
    RunFor(1000);
    timer.Stop();
    RunFor(5000);
    EXPECT_EQ(requests, std::vector<int64_t>{1000});
    // An empty delay means that no timed task is left on the runner, not just that its callback
    // stays quiet.
    EXPECT_FALSE(runner.NextDelay());
}

}  // namespace
}  // namespace vopa
