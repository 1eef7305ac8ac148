/*
 * Runs ThreadRunnerRtc on real rtc::Threads and checks task order, due times, runner identity and
 * what happens once the thread has stopped. Tasks append labels to one DeliveryLog, which the test
 * body reads after the last label or a blocking call. Runners obtained from RunnerFor belong to
 * the process-wide registry and outlive the test, whereas the wake-up count uses a runner of its
 * own type on the test's stack.
 */
#include "base/rtc/thread_runner_rtc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "base/testing/delivery_log.h"
#include "platform/testing/rtc_thread_hold.h"
#include "rtc_base/thread.h"

namespace vopa {
namespace {

using namespace std::chrono_literals;
using testing::DeliveryLog;
using platform::testing::ThreadHold;

// Counts the wake-up messages that reach the runner.
class CountingRunner : public ThreadRunnerRtc {
public:
    explicit CountingRunner(rtc::Thread& thread) : ThreadRunnerRtc(thread) {}

    void OnMessage(platform::RtcMessage& message) override {
        ++wakeUps;
        ThreadRunnerRtc::OnMessage(message);
    }

    // Atomic because the thread counts while the test body reads.
    std::atomic<int> wakeUps{0};
};

class ThreadRunnerRtcTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(thread_->Start()); }

    ThreadRunner::Task Record(char label) {
        return [this, label] { log_.Add(label); };
    }
    // Returns once everything posted to the thread before has run.
    void Flush() { thread_->BlockingCall([] {}); }

    DeliveryLog log_;
    std::unique_ptr<rtc::Thread> thread_ = rtc::Thread::Create();
};

TEST_F(ThreadRunnerRtcTest, ThreePostsRunInTheFirstStepAndTheOtherWakeUpsAreCleared) {
    CountingRunner runner(*thread_);
    {
        ThreadHold hold(*thread_);
        runner.RunAsync(Record('a'));
        runner.RunAsync(Record('b'));
        runner.RunAsync(Record('c'));
    }
    ASSERT_TRUE(log_.WaitFor('c'));
    // 'c' is logged before its step clears the other two wake-ups. The blocking call returns after
    // that step, when the count is final and the runner can go out of scope.
    Flush();
    EXPECT_EQ(log_.text(), "abc");
    EXPECT_EQ(runner.wakeUps, 1);
}

TEST_F(ThreadRunnerRtcTest, AnEarlierTaskPostedLaterGetsItsOwnWakeUp) {
    ThreadRunner* runner = ThreadRunnerRtc::RunnerFor(*thread_);
    ASSERT_NE(runner, nullptr);
    {
        ThreadHold hold(*thread_);
        log_.StartClock();
        runner->RunAsync(Record('l'), TimeVal::FromMilliseconds(1000));
        // The first step leaves one delayed message for about 100 ms; the step that runs 's'
        // leaves the next, for the roughly 900 ms that 'l' still has.
        runner->RunAsync(Record('s'), TimeVal::FromMilliseconds(100));
    }
    ASSERT_TRUE(log_.WaitFor('l'));
    EXPECT_EQ(log_.text(), "sl");
    EXPECT_GE(log_.ArrivalOf('s'), 100ms);
    EXPECT_LT(log_.ArrivalOf('s'), 1000ms);
    EXPECT_GE(log_.ArrivalOf('l'), 1000ms);
}

TEST_F(ThreadRunnerRtcTest, DelayedTasksRunByDueTimeThenPostingOrderAndNeverEarly) {
    ThreadRunner* runner = ThreadRunnerRtc::RunnerFor(*thread_);
    ASSERT_NE(runner, nullptr);
    {
        // Due times a second apart, so that a stall while posting cannot swap them.
        ThreadHold hold(*thread_);
        log_.StartClock();
        runner->RunAsync(Record('d'), TimeVal::FromMilliseconds(2000));
        runner->RunAsync(Record('b'), TimeVal::FromMilliseconds(1000));
        runner->RunAsync(Record('a'));
        // Same delay as 'b' but posted later, so it must follow 'b'.
        runner->RunAsync(Record('c'), TimeVal::FromMilliseconds(1000));
    }
    ASSERT_TRUE(log_.WaitFor('d'));
    EXPECT_EQ(log_.text(), "abcd");
    EXPECT_GE(log_.ArrivalOf('c'), 1000ms);
    EXPECT_GE(log_.ArrivalOf('d'), 2000ms);
}

TEST_F(ThreadRunnerRtcTest, RunnerForGivesTheThreadsOwnRunner) {
    ThreadRunner* runner = ThreadRunnerRtc::RunnerFor(*thread_);
    ASSERT_NE(runner, nullptr);
    EXPECT_EQ(ThreadRunnerRtc::RunnerFor(*thread_), runner);
    EXPECT_EQ(thread_->BlockingCall([] { return static_cast<ThreadRunner*>(ThreadRunnerRtc::Current()); }), runner);
    EXPECT_FALSE(runner->IsCurrentThread());

    bool ranThere = false;
    runner->RunSync([&] { ranThere = thread_->IsCurrent() && runner->IsCurrentThread(); });
    EXPECT_TRUE(ranThere);
}

// Relies on the test's own thread not being wrapped as an rtc::Thread.
TEST_F(ThreadRunnerRtcTest, ThreadsThatAreNotRtcThreadsHaveNoRunner) { EXPECT_EQ(ThreadRunnerRtc::Current(), nullptr); }

TEST_F(ThreadRunnerRtcTest, RunnerForAStoppedThreadIsNone) {
    thread_->Stop();
    // The quitting check skips the blocking call, so the initial null is returned.
    EXPECT_EQ(ThreadRunnerRtc::RunnerFor(*thread_), nullptr);
}

TEST_F(ThreadRunnerRtcTest, ARetiredRunnerOutlivesItsThreadAndDropsWhatIsPosted) {
    ThreadRunner* runner = ThreadRunnerRtc::RunnerFor(*thread_);
    ASSERT_NE(runner, nullptr);
    thread_->Stop();
    // Must come between stopping and deletion: it matches runners by the thread's address, and
    // afterwards they no longer reach through that pointer.
    ThreadRunnerRtc::Retire(*thread_);
    thread_.reset();
    bool ran = false;
    runner->RunAsync([&ran] { ran = true; });
    runner->RunAsync([&ran] { ran = true; }, TimeVal{0, 1000});
    EXPECT_FALSE(runner->IsCurrentThread());
    EXPECT_FALSE(ran);
}

TEST_F(ThreadRunnerRtcTest, RunSyncOnItsOwnThreadRunsDueTasksFirstThenInline) {
    ThreadRunner* runner = ThreadRunnerRtc::RunnerFor(*thread_);
    ASSERT_NE(runner, nullptr);
    thread_->BlockingCall([&] {
        runner->RunAsync(Record('a'));
        // 'a' has its wake-up queued, but this blocking call occupies the thread, so only RunSync
        // itself can run 'a' before 'b'.
        runner->RunSync(Record('b'));
        log_.Add('|');
    });
    EXPECT_EQ(log_.text(), "ab|");
}

}  // namespace
}  // namespace vopa
