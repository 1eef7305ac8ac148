/*
 * Exercises the runner with real threads: posting order, delays, both ways of stopping, concurrent
 * posting and destruction from its own task. Results come back through RunSync, promises or the
 * join in Stop, which also order the accesses to the plain locals that tasks write.
 */
#include "base/task/thread_runner_std_thread.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/thread_end_notice.h"

namespace vopa {
namespace {

// Bounds the waits on futures, so a lost task fails the test instead of hanging it.
constexpr auto kBound = std::chrono::seconds(10);

TEST(ThreadRunnerStdThreadTest, RunsTasksInPostingOrderOnItsOwnThread) {
    auto runner = ThreadRunnerStdThread::Create("test");
    EXPECT_EQ(runner->name(), "test");
    EXPECT_FALSE(runner->IsCurrentThread());
    std::string order;
    std::vector<bool> onOwnThread;
    for (char c : std::string("abc")) {
        // The letter is captured by value because the loop variable may be gone when the task
        // runs.
        runner->RunAsync([&, c] {
            order += c;
            onOwnThread.push_back(runner->IsCurrentThread());
        });
    }
    // Queued behind the three letters; once it returns they have all run, and both locals can be
    // read here without a lock.
    runner->RunSync([&] { order += 's'; });
    EXPECT_EQ(order, "abcs");
    EXPECT_EQ(onOwnThread, (std::vector<bool>{true, true, true}));
}

// So that a crash handler still runs after the thread overflowed its stack.
TEST(ThreadRunnerStdThreadTest, ItsThreadHasAnAlternateSignalStack) {
    auto runner = ThreadRunnerStdThread::Create("stack");
    std::promise<stack_t> stack;
    // The query has to run as a task: sigaltstack reports the setting of the calling thread, and a
    // null first argument leaves that setting unchanged.
    runner->RunAsync([&] {
        stack_t current{};
        sigaltstack(nullptr, &current);
        stack.set_value(current);
    });
    auto result = stack.get_future();
    ASSERT_EQ(result.wait_for(kBound), std::future_status::ready);
    EXPECT_FALSE(result.get().ss_flags & SS_DISABLE);
}

TEST(ThreadRunnerStdThreadTest, StopFromAnotherThreadRunsDueTasksThenJoins) {
    auto runner = ThreadRunnerStdThread::Create("test");
    std::promise<void> release;
    // Holds the thread inside a task, so the posts that follow pile up behind it until release is
    // set.
    runner->RunAsync([released = release.get_future().share()] { released.wait(); });
    std::atomic<int> ran = 0;
    for (int i = 0; i < 3; ++i) runner->RunAsync([&] { ++ran; });
    bool late = false;
    // Still not due when Stop ends the loop, so it is dropped with the queue.
    runner->RunAsync([&] { late = true; }, TimeVal{10, 0});
    release.set_value();
    runner->Stop();
    EXPECT_EQ(ran, 3);
    runner->Stop();  // already stopped and joined: nothing
    // The thread is already joined, so nothing can run this task and the count stays at 3.
    runner->RunAsync([&] { ++ran; });
    runner.reset();
    EXPECT_EQ(ran, 3);
    EXPECT_FALSE(late);
}

TEST(ThreadRunnerStdThreadTest, DelayedTaskRunsOnceItsDelayHasPassed) {
    auto runner = ThreadRunnerStdThread::Create("test");
    std::promise<TimeVal> ranAt;
    // Read before posting, so the task's due time cannot be earlier than this plus 30 ms. Only the
    // lower bound is checked, as a busy system may run the task later.
    const TimeVal posted = TimeVal::Now();
    runner->RunAsync([&] { ranAt.set_value(TimeVal::Now()); }, TimeVal::FromMilliseconds(30));
    auto future = ranAt.get_future();
    ASSERT_EQ(future.wait_for(kBound), std::future_status::ready);
    EXPECT_GE(future.get(), posted + TimeVal::FromMilliseconds(30));
}

TEST(ThreadRunnerStdThreadTest, ImmediateTaskOvertakesDelayedOne) {
    auto runner = ThreadRunnerStdThread::Create("test");
    std::promise<std::string> done;
    std::string order;
    // A second ahead, so that a stall between the two posts cannot make it due first.
    runner->RunAsync([&] { done.set_value(order += 'b'); }, TimeVal::FromMilliseconds(1000));
    // Has to wake the thread out of its wait for the delayed task; it then runs first and gives
    // "ab".
    runner->RunAsync([&] { order += 'a'; });
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(future.get(), "ab");
}

TEST(ThreadRunnerStdThreadTest, StopOnOwnThreadEndsLoopAfterTheCurrentPass) {
    std::string order;
    std::promise<void> threadEnded;
    auto runner = ThreadRunnerStdThread::Create("test");
    runner->RunSync([&] {
        testing::NotifyWhenThisThreadEnds(threadEnded);
        // Posted with no delay from a running task, so it belongs to the current pass and still
        // runs although Stop comes next.
        runner->RunAsync([&] { order += 'b'; });
        // Only clears running_ here: the calling task goes on and appends 'a', then 'b' runs, and
        // the loop ends after the pass.
        runner->Stop();
        order += 'a';
    });
    ASSERT_EQ(threadEnded.get_future().wait_for(kBound), std::future_status::ready);
    // Due at once, it would run if the loop were still going when the runner stops.
    runner->RunAsync([&] { order += 'x'; });
    runner.reset();  // joins the thread that ended by itself
    EXPECT_EQ(order, "ab");
}

TEST(ThreadRunnerStdThreadTest, PostsFromManyThreadsAreNeverLost) {
    auto runner = ThreadRunnerStdThread::Create("test");
    std::atomic<int> ran = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) runner->RunAsync([&] { ++ran; });
        });
    }
    for (auto& poster : posters) poster.join();
    // Every poster has been joined, so this empty task is queued behind all 4 * 2000 increments
    // and returns after the last of them.
    runner->RunSync([] {});
    EXPECT_EQ(ran, 8000);
}

TEST(ThreadRunnerStdThreadDeathTest, DestroyingFromItsOwnTaskIsRefused) {
    // This style runs the death test in a freshly started process instead of a bare fork, which
    // matters when threads are involved.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Resetting the runner inside its own task takes the destructor's own-thread branch, which
    // logs and aborts.
    EXPECT_DEATH(
        {
            auto runner = ThreadRunnerStdThread::Create("doomed");
            ThreadRunnerStdThread* raw = runner.get();
            raw->RunSync([&] { runner.reset(); });
        },
        "");
}

}  // namespace
}  // namespace vopa
