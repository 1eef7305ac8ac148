/*
 * Exercises RepeatingTimer in simulated time: the fixture moves a manual clock, runs whatever is
 * due, and records each firing in milliseconds since the start. The runner and the timer share
 * that clock, so the expected times are exact.
 */
#include "base/task/repeating_timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/testing/manual_thread_runner.h"

namespace vopa {
namespace {

class RepeatingTimerTest : public ::testing::Test {
protected:
    // Milliseconds since the test started, at each firing.
    void Init(std::function<void()> extra = {}) {
        timer.Init(&runner, TimeVal{1, 0}, [this, extra] {
            firings.push_back(static_cast<int64_t>(clock.Now().TotalMicroseconds() - start.TotalMicroseconds()) /
                              1000);
            // Runs after the firing is recorded, so `firings.size()` inside `extra` already counts
            // the current one.
            if (extra) extra();
        });
    }
    void AdvanceAndRun(uint64_t ms) {
        clock.AdvanceMilliseconds(ms);
        runner.RunPending();
    }

    testing::ManualClock clock;
    testing::ManualThreadRunner runner{clock};
    RepeatingTimer timer{clock.AsClock()};
    // Must stay below `clock`, because members are initialised in declaration order.
    const TimeVal start = clock.Now();
    std::vector<int64_t> firings;
};

TEST_F(RepeatingTimerTest, FiresAtOnceThenOnTheGrid) {
    Init();
    timer.Start();
    runner.RunPending();
    // Stops one millisecond short of the interval to show that nothing fires early.
    AdvanceAndRun(999);
    AdvanceAndRun(1);
    AdvanceAndRun(1000);
    EXPECT_EQ(firings, (std::vector<int64_t>{0, 1000, 2000}));
    EXPECT_TRUE(timer.running());
}

TEST_F(RepeatingTimerTest, SlowCallbackDoesNotCauseBurstOfCatchUpFirings) {
    Init([this] {
        // Moves the clock from 2000 to 5500 within the callback. The grid time 3000 has then
        // passed, so the next firing is planned for 5500 + 1000 = 6500.
        if (firings.size() == 2) clock.AdvanceMilliseconds(3500);  // the second callback takes 3.5 intervals
    });
    timer.Start(TimeVal{1, 0});
    AdvanceAndRun(1000);
    AdvanceAndRun(1000);  // callback ends at 5500
    AdvanceAndRun(999);
    EXPECT_EQ(firings, (std::vector<int64_t>{1000, 2000}));
    AdvanceAndRun(1);
    AdvanceAndRun(1000);
    EXPECT_EQ(firings, (std::vector<int64_t>{1000, 2000, 6500, 7500}));
}

TEST_F(RepeatingTimerTest, StopInsideCallbackEndsFiring) {
    Init([this] { timer.Stop(); });
    timer.Start();
    runner.RunPending();
    AdvanceAndRun(5000);
    EXPECT_EQ(firings, std::vector<int64_t>{0});
    EXPECT_FALSE(timer.running());
    // No delay to report means the queue holds no further firing, not merely that none has run
    // yet.
    EXPECT_FALSE(runner.NextDelay());
}

TEST_F(RepeatingTimerTest, InitDropsAPostedFiringAndStartWhileRunningDoesNothing) {
    Init();
    timer.Start(TimeVal{1, 0});
    // Were this second start obeyed, it would post a firing with no delay.
    timer.Start();
    Init();
    EXPECT_FALSE(timer.running());
    AdvanceAndRun(5000);
    EXPECT_TRUE(firings.empty());
}

TEST_F(RepeatingTimerTest, RestartInsideCallbackKeepsOneFiringPending) {
    Init([this] {
        if (firings.size() == 1) {
            timer.Stop();
            // Half a second, in microseconds. The first firing then sees a newer start and posts
            // nothing itself; otherwise an extra firing would show up at 1000, between 500 and
            // 1500.
            timer.Start(TimeVal{0, 500'000});
        }
    });
    timer.Start();
    runner.RunPending();
    AdvanceAndRun(500);
    AdvanceAndRun(1000);
    AdvanceAndRun(1000);
    EXPECT_EQ(firings, (std::vector<int64_t>{0, 500, 1500, 2500}));
}

}  // namespace
}  // namespace vopa
