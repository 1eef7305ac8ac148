/*
 * Checks which tasks survive a reset, a change of runner, destruction and a reset from within a
 * task. The runners run tasks only when told to, so each test decides what is still pending when
 * the token goes.
 */
#include "base/task/tracked_runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/testing/manual_thread_runner.h"

namespace vopa {
namespace {

class TrackedRunnerTest : public ::testing::Test {
protected:
    ThreadRunner::Task Record(char name) {
        return [this, name] { order += name; };
    }

    testing::ManualClock clock;
    testing::ManualThreadRunner runner{clock};
    std::string order;
};

TEST_F(TrackedRunnerTest, ResetDropsPendingTasksAndLaterPostsRun) {
    TrackedRunner tracked(&runner);
    tracked.RunAsync(Record('a'), TimeVal::FromMilliseconds(10));
    tracked.RunAsync(Record('b'));
    tracked.Reset();
    // Posted under a new token, so it runs although 'a', due at the same time, is dropped.
    tracked.RunAsync(Record('c'), TimeVal::FromMilliseconds(10));
    clock.AdvanceMilliseconds(10);
    runner.RunPending();
    EXPECT_EQ(order, "c");
}

TEST_F(TrackedRunnerTest, SetRunnerDropsTasksOfThePreviousRunner) {
    testing::ManualThreadRunner other(clock);
    TrackedRunner tracked(&runner);
    tracked.RunAsync(Record('a'));
    tracked.SetRunner(&other);
    tracked.RunAsync(Record('b'));
    // Runs the old runner too, to show that 'a' is dropped there and not merely left waiting.
    runner.RunPending();
    other.RunPending();
    EXPECT_EQ(order, "b");
    EXPECT_EQ(tracked.runner(), &other);
}

TEST_F(TrackedRunnerTest, DestructionDropsPendingTasks) {
    auto tracked = std::make_unique<TrackedRunner>(&runner);
    tracked->RunAsync(Record('a'));
    tracked.reset();
    runner.RunPending();
    EXPECT_EQ(order, "");
}

TEST_F(TrackedRunnerTest, ResetInsideARunningTaskDoesNotInterruptIt) {
    TrackedRunner tracked(&runner);
    tracked.RunAsync([&] {
        order += 'a';
        // The running task's wrapper holds the locked token until the task returns, so 'b' is
        // still appended.
        tracked.Reset();
        order += 'b';
        // Gets a fresh token and runs, while 'c' depends on the old one, which expires when this
        // task ends.
        tracked.RunAsync(Record('d'));
    });
    tracked.RunAsync(Record('c'));
    runner.RunPending();
    EXPECT_EQ(order, "abd");
}

}  // namespace
}  // namespace vopa
