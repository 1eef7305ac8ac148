/*
 * Drives QueuedThreadRunner through a manual runner and clock, so that queued tasks run only when
 * the test's own thread asks for it and time stands still unless moved. This makes the queueing,
 * wake-up and ordering rules visible without sleeping.
 */
#include "base/task/queued_thread_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/testing/manual_thread_runner.h"
#include "platform/testing/wait_for.h"

namespace vopa {
namespace {

TEST(QueuedThreadRunnerTest, RunAsyncQueuesAndWakes) {
    testing::ManualClock clock;
    testing::ManualThreadRunner runner(clock);
    int ran = 0;
    runner.RunAsync([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(runner.wakeUps(), 1);
    runner.RunPending();
    EXPECT_EQ(ran, 1);
}

TEST(QueuedThreadRunnerTest, RunSyncOnOwnThreadRunsDueTasksFirstThenInline) {
    testing::ManualClock clock;
    testing::ManualThreadRunner runner(clock);
    std::string order;
    runner.RunAsync([&] { order += 'a'; });
    runner.RunAsync([&] { order += 'b'; });
    // Never due, since the clock does not move; the missing 'x' below shows that RunSync runs only
    // due tasks ahead of its own.
    runner.RunAsync([&] { order += 'x'; }, TimeVal::FromMilliseconds(5));
    runner.RunSync([&] { order += 's'; });
    EXPECT_EQ(order, "abs");
}

TEST(QueuedThreadRunnerTest, RunSyncFromAnotherThreadReturnsAfterTaskRanOnRunnerThread) {
    testing::ManualClock clock;
    testing::ManualThreadRunner runner(clock);
    std::atomic<bool> callerReturned = false;
    std::thread::id ranOn;
    std::thread caller([&] {
        runner.RunSync([&] { ranOn = std::this_thread::get_id(); });
        callerReturned = true;
    });
    // The owner thread serves the runner until the caller has come back.
    ASSERT_TRUE(platform::testing::WaitFor([&] {
        // RunSync blocks its caller until this thread runs the task, and the post may arrive at
        // any moment, so the queue is served repeatedly. Joining first would deadlock.
        runner.RunPending();
        return callerReturned.load();
    }));
    caller.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace vopa
