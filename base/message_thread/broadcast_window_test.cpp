/*
 * Tests BroadcastWindow on a running message loop. A window belongs to the thread that made it, so
 * the fixture creates and destroys it through RunSync on its own loop thread, where a handler
 * records what arrives. RunSync returns after its task has run, so the test thread can then read
 * what the task left behind. The last test covers the process-wide broadcast thread instead.
 */
#include "base/message_thread/broadcast_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/message_thread/thread_runner_win.h"
#include "base/testing/message_loop_thread.h"
#include "platform/testing/wait_for.h"
#include "platform/top_level_windows.h"

namespace vopa {
namespace {

struct Received {
    platform::WindowHandle window;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
    std::thread::id thread;
    bool operator==(const Received&) const = default;
};

// A broadcast window made on a message thread of the test's own.
class BroadcastWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        runner().RunSync([this] {
            window_ = std::make_unique<BroadcastWindow>(runner().log());
            ASSERT_TRUE(window_->Create());
            // Connected before any handler a test adds, so it records each message first; it
            // leaves the result untouched.
            window_->WindowMessage.connect(
                [this](platform::WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam, int64_t&) {
                    received_.push_back({window, message, wParam, lParam, std::this_thread::get_id()});
                });
        });
    }
    // The window must go on its own thread, while the loop that serves it still runs.
    void TearDown() override {
        runner().RunSync([this] { window_.reset(); });
    }

    ThreadRunnerWin& runner() { return loop_.runner(); }

    // Sends on the window's thread, as its own loop would dispatch.
    std::optional<int64_t> Send(uint32_t message, uint64_t wParam, int64_t lParam) {
        // Stays empty when the dispatch finds no window of this thread.
        std::optional<int64_t> result;
        runner().RunSync(
            [&] { result = platform::DispatchWindowMessage({window_->handle(), message, wParam, lParam}); });
        return result;
    }

    // Declared before the window, so it is destroyed after it.
    testing::MessageLoopThread loop_;
    std::unique_ptr<BroadcastWindow> window_;
    std::vector<Received> received_;  // only touched on the loop's thread, read after RunSync
};

TEST_F(BroadcastWindowTest, AnswersZeroUnlessAHandlerSetsTheResult) {
    EXPECT_EQ(Send(0x0401, 1, -2), 0);
    // Handlers share the result along the list.
    runner().RunSync([this] {
        window_->WindowMessage.connect(
            [](platform::WindowHandle, uint32_t message, uint64_t, int64_t, int64_t& result) {
                if (message == 0x0402) result = 41;
            });
        // Runs after the handler above and turns its 41 into 42; in the reverse order the answer
        // would stay 41.
        window_->WindowMessage.connect(
            [](platform::WindowHandle, uint32_t, uint64_t, int64_t, int64_t& result) {
                if (result == 41) result = 42;
            });
    });
    EXPECT_EQ(Send(0x0402, 0, 0), 42);
    // The result starts at 0 for each message, so the earlier 42 does not linger.
    EXPECT_EQ(Send(0x0401, 0, 0), 0);
    EXPECT_EQ(received_.size(), 3u);
}

TEST_F(BroadcastWindowTest, BroadcastsArriveOnTheWindowsThread) {
    // A lower bound, so that other windows reached by the broadcast do not break the test.
    EXPECT_GE(platform::BroadcastWindowMessage(platform::kPowerBroadcastMessage, platform::kPowerStatusChange, 7), 1);
    // The loop may run a task posted after the broadcast before it dispatches
    // the broadcast, so wait for the message itself.
    ASSERT_TRUE(platform::testing::WaitFor([this] {
        bool arrived = false;
        // Looks at the list on the loop's thread, since the handler may be adding to it at any
        // moment.
        runner().RunSync([&] { arrived = !received_.empty(); });
        return arrived;
    }));
    const Received expected{window_->handle(), platform::kPowerBroadcastMessage, platform::kPowerStatusChange, 7,
                            loop_.id()};
    // Comparing the whole list also shows that the message came just once.
    EXPECT_EQ(received_, std::vector<Received>{expected});
}

TEST_F(BroadcastWindowTest, CreateAgainKeepsTheWindow) {
    const platform::WindowHandle first = window_->handle();
    EXPECT_NE(first, 0u);
    bool created = false;
    runner().RunSync([&] { created = window_->Create(); });
    EXPECT_TRUE(created);
    EXPECT_EQ(window_->handle(), first);
}

// The calls come from the test's thread, which does not own the window, so both are refused and no
// handler runs.
TEST_F(BroadcastWindowTest, OnlyItsOwnThreadDispatchesToIt) {
    EXPECT_EQ(platform::DispatchWindowMessage({window_->handle(), 0x0401, 0, 0}), std::nullopt);
    EXPECT_FALSE(platform::DestroyWindow(window_->handle()));
    EXPECT_TRUE(received_.empty());
}

TEST_F(BroadcastWindowTest, ADestroyedWindowGetsNoMoreBroadcasts) {
    const platform::WindowHandle handle = window_->handle();
    runner().RunSync([this] { window_.reset(); });
    platform::BroadcastWindowMessage(platform::kPowerBroadcastMessage, platform::kPowerSuspend, 0);
    // Starts at 0 so that an empty result can only come from the dispatch.
    std::optional<int64_t> result = 0;
    runner().RunSync([&] { result = platform::DispatchWindowMessage({handle, 0x0401, 0, 0}); });
    EXPECT_EQ(result, std::nullopt);
    EXPECT_TRUE(received_.empty());
}

TEST(BroadcastThreadTest, StartsOnceAndRunsPostedTasksOnItsMessageThread) {
    ThreadRunnerWin& runner = BroadcastWindow::StartThread();
    // Comparing addresses shows that the second call returns the same runner rather than a new
    // one.
    EXPECT_EQ(&BroadcastWindow::StartThread(), &runner);
    EXPECT_FALSE(runner.IsCurrentThread());
    std::promise<bool> ranOnIt;
    runner.RunAsync([&] { ranOnIt.set_value(runner.IsCurrentThread()); });
    auto future = ranOnIt.get_future();
    // The time limit turns a loop that does not run the task into a failure instead of a hang.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(future.get());
}

}  // namespace
}  // namespace vopa
