/*
 * Exercises the runner on a real message loop thread: task order, thread identity, delays,
 * wake-ups and posts after the thread has ended. The closures write to plain locals of the test,
 * which reads them only after a RunSync, a future or a join has put those writes behind it. In the
 * expected strings each letter stands for one closure, in the order they ran.
 */
#include "base/message_thread/thread_runner_win.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/message_thread/broadcast_window.h"
#include "base/testing/instance_capture.h"
#include "base/testing/message_loop_thread.h"

namespace vopa {
namespace {

constexpr auto kBound = std::chrono::seconds(10);

TEST(ThreadRunnerWinTest, PostedTasksRunInOrderOnTheMessageThread) {
    testing::MessageLoopThread loop;
    ThreadRunnerWin& runner = loop.runner();
    EXPECT_FALSE(runner.IsCurrentThread());
    std::string order;
    std::vector<std::thread::id> ranOn;
    for (char c : std::string("abc")) {
        runner.RunAsync([&, c] {
            order += c;
            ranOn.push_back(std::this_thread::get_id());
        });
    }
    // Queued behind the three tasks, so its return means they have run and both locals can be
    // read.
    runner.RunSync([&] { order += 's'; });
    EXPECT_EQ(order, "abcs");
    EXPECT_EQ(ranOn, std::vector<std::thread::id>(3, loop.id()));
}

TEST(ThreadRunnerWinTest, RunSyncOnItsOwnThreadRunsDueTasksThenInline) {
    testing::MessageLoopThread loop;
    ThreadRunnerWin& runner = loop.runner();
    std::string order;
    runner.RunSync([&] {
        EXPECT_TRUE(runner.IsCurrentThread());
        runner.RunAsync([&] { order += 'a'; });
        // Already on the runner's thread, so waiting in the queue would deadlock. The due 'a' runs
        // first, then 's' inline, and only then does the outer closure add 'e'.
        runner.RunSync([&] { order += 's'; });
        order += 'e';
    });
    EXPECT_EQ(order, "ase");
}

TEST(ThreadRunnerWinTest, DelayedTaskWaitsItsDelayAndLetsImmediateOnesPass) {
    testing::MessageLoopThread loop;
    std::promise<TimeVal> ranAt;
    std::string order;
    // Taken before the post, so the delay cannot have started earlier and the lower bound below
    // holds.
    const TimeVal posted = TimeVal::Now();
    // A second ahead, so that a stall between the two posts cannot make it due first.
    loop.runner().RunAsync(
        [&] {
            order += 'b';
            ranAt.set_value(TimeVal::Now());
        },
        TimeVal::FromMilliseconds(1000));
    loop.runner().RunAsync([&] { order += 'a'; });
    auto future = ranAt.get_future();
    // Bounded, so that a lost task fails the test here.
    ASSERT_EQ(future.wait_for(kBound), std::future_status::ready);
    EXPECT_GE(future.get(), posted + TimeVal::FromMilliseconds(1000));
    EXPECT_EQ(order, "ab");
}

TEST(ThreadRunnerWinTest, EachThreadHasOneRunnerOfItsOwn) {
    ThreadRunnerWin& mine = ThreadRunnerWin::Current();
    EXPECT_EQ(&mine, &ThreadRunnerWin::Current());
    EXPECT_TRUE(mine.IsCurrentThread());
    ThreadRunnerWin* other = nullptr;
    std::thread([&] { other = &ThreadRunnerWin::Current(); }).join();
    EXPECT_NE(other, &mine);
    // The runner can still be asked although its thread has ended, because the registry keeps it.
    EXPECT_FALSE(other->IsCurrentThread());
}

TEST(ThreadRunnerWinTest, WakeUpsAreThreadMessagesNoWindowSees) {
    testing::MessageLoopThread loop;
    ThreadRunnerWin& runner = loop.runner();
    std::unique_ptr<BroadcastWindow> window;
    int seen = 0;
    runner.RunSync([&] {
        window = std::make_unique<BroadcastWindow>(runner.log());
        ASSERT_TRUE(window->Create());
        window->WindowMessage.connect([&](platform::WindowHandle, uint32_t, uint64_t, int64_t, int64_t&) { ++seen; });
    });
    for (int i = 0; i < 3; ++i) runner.RunAsync([] {});
    // Destroys the window on the thread that created it, after the three empty tasks have run.
    runner.RunSync([&] { window.reset(); });
    EXPECT_EQ(seen, 0);
}

TEST(ThreadRunnerWinTest, AfterItsThreadEndedPostsAreLoggedAndNeverRun) {
    testing::InstanceCapture capture;
    testing::MessageLoopThread loop;
    ThreadRunnerWin& runner = loop.runner();
    loop.Join();
    bool ran = false;
    runner.RunAsync([&] { ran = true; });
    EXPECT_FALSE(ran);
    std::vector<std::string> errors;
    for (const auto& entry : capture.entries()) {
        if (entry.component == "runner_win" && entry.level == LogLevel::Error) errors.push_back(entry.text);
    }
    // One failed wake-up must leave exactly one error entry; entries of other components and
    // levels were filtered out.
    EXPECT_EQ(errors, std::vector<std::string>{"PostThreadMessage failed: 3"});
}

}  // namespace
}  // namespace vopa
