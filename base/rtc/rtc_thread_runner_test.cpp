/*
 * Runs RtcThreadRunner against a real rtc::Thread and checks the order, place and fate of its
 * closures. Closures append labels to one DeliveryLog, whose text the test body compares
 * afterwards. Tests that count or discard queued closures post them under a ThreadHold, which has
 * to keep the thread from running them meanwhile. The destruction tests use rtc::Event signals
 * instead, because there the closure must already be running.
 */
#include "base/rtc/rtc_thread_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "base/testing/delivery_log.h"
#include "platform/testing/rtc_thread_hold.h"
#include "rtc_base/event.h"
#include "rtc_base/thread.h"

namespace {

using namespace std::chrono_literals;
using vopa::testing::DeliveryLog;
using vopa::platform::testing::ThreadHold;

constexpr webrtc::TimeDelta kEventLimit = webrtc::TimeDelta::Seconds(30);

class RtcThreadRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(thread_->Start()); }

    auto Record(char label) {
        return [this, label] { log_.Add(label); };
    }
    // Returns once everything posted to the thread before has run.
    void Flush() { thread_->BlockingCall([] {}); }

    // Declared before thread_ and so destroyed after it, since closures on that thread write to
    // it.
    DeliveryLog log_;
    std::unique_ptr<rtc::Thread> thread_ = rtc::Thread::Create();
};

TEST_F(RtcThreadRunnerTest, PostedClosuresRunInOrderDelayedOnesOnceDue) {
    RtcThreadRunner runner(thread_.get());
    {
        ThreadHold hold(*thread_);
        log_.StartClock();
        runner.Post(Record('c'), 30);
        runner.Post(Record('a'));
        runner.Post(Record('b'));
        EXPECT_EQ(runner.InFlight(), 3u);
    }
    ASSERT_TRUE(log_.WaitFor('c'));
    // 'c' is logged while its carrier still exists. The blocking call gets its turn after
    // OnMessage has destroyed the carrier, so the count below is 0.
    Flush();
    EXPECT_EQ(log_.text(), "abc");
    // The thread counts whole milliseconds.
    EXPECT_GE(log_.ArrivalOf('c'), 29ms);
    EXPECT_EQ(runner.InFlight(), 0u);
}

TEST_F(RtcThreadRunnerTest, SendOnItsOwnThreadRunsInlineAheadOfQueuedClosures) {
    RtcThreadRunner runner(thread_.get());
    bool sent = false;
    thread_->BlockingCall([&] {
        // Only queued, as the thread is busy with this blocking call; 's' overtakes it.
        runner.Post(Record('p'));
        sent = runner.Send(Record('s'));
        log_.Add('|');
    });
    ASSERT_TRUE(log_.WaitFor('p'));
    EXPECT_TRUE(sent);
    EXPECT_EQ(log_.text(), "s|p");
}

TEST_F(RtcThreadRunnerTest, SendFromAnotherThreadReturnsAfterItRanThere) {
    RtcThreadRunner runner(thread_.get());
    bool ranThere = false;
    EXPECT_TRUE(runner.Send([&] { ranThere = thread_->IsCurrent(); }));
    EXPECT_TRUE(ranThere);
    EXPECT_EQ(runner.InFlight(), 0u);
}

TEST_F(RtcThreadRunnerTest, WhatCannotRunIsDestroyedAtOnce) {
    // Each closure holds a copy; once the test drops its own, expiry shows that none of them
    // survives.
    auto witness = std::make_shared<int>(0);
    const std::weak_ptr<int> watched = witness;
    RtcThreadRunner unbound;
    unbound.Post([witness] {});
    EXPECT_FALSE(unbound.Send([witness] {}));

    RtcThreadRunner runner(thread_.get());
    // The runner stays bound, so its null check passes and the carriers are refused further on.
    thread_->Stop();
    runner.Post([witness] {});
    EXPECT_FALSE(runner.Send([witness] {}));

    witness.reset();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(runner.InFlight(), 0u);
    EXPECT_EQ(log_.text(), "");
}

TEST_F(RtcThreadRunnerTest, ClearDiscardsQueuedClosuresUnrun) {
    RtcThreadRunner runner(thread_.get());
    RtcThreadRunner other(thread_.get());
    auto witness = std::make_shared<int>(0);
    const std::weak_ptr<int> watched = witness;
    {
        ThreadHold hold(*thread_);
        runner.Post([witness, this] { log_.Add('x'); });
        runner.Post([witness, this] { log_.Add('y'); }, 10);
        other.Post(Record('o'));
        // Leaves the queued closures as the only owners, the delayed one included.
        witness.reset();
        runner.Clear();
        EXPECT_TRUE(watched.expired());
        EXPECT_EQ(runner.InFlight(), 0u);
    }
    ASSERT_TRUE(log_.WaitFor('o'));
    Flush();
    EXPECT_EQ(log_.text(), "o");
}

TEST_F(RtcThreadRunnerTest, RebindingSendsLaterClosuresToTheNewThreadAndDropsTheQueuedOnes) {
    auto second = rtc::Thread::Create();
    ASSERT_TRUE(second->Start());
    RtcThreadRunner runner(thread_.get());
    {
        ThreadHold hold(*thread_);
        runner.Post(Record('x'));
        // Discarding 'x' brings the count to 0, so the wait for running closures ends at once
        // although the old thread is held.
        runner.SetThread(second.get());
        EXPECT_EQ(runner.thread(), second.get());
        runner.Post([this, &second] { log_.Add(second->IsCurrent() ? 'n' : '?'); });
    }
    ASSERT_TRUE(log_.WaitFor('n'));
    // Flushes the first thread, where 'x' would run had it survived.
    Flush();
    EXPECT_EQ(log_.text(), "n");
}

// The destroying thread processes its own messages while it waits, so the
// release posted to it after the destruction runs inside that wait.
TEST_F(RtcThreadRunnerTest, DestructionWaitsForAClosureRunningOnTheThread) {
    auto destroyer = rtc::Thread::Create();
    ASSERT_TRUE(destroyer->Start());
    auto runner = std::make_unique<RtcThreadRunner>(thread_.get());
    rtc::Event started;
    rtc::Event release;
    rtc::Event destroyed;
    bool closureDone = false;
    bool closureDoneAtDestruction = false;
    runner->Post([&] {
        started.Set();
        release.Wait(kEventLimit);
        closureDone = true;
    });
    // Until it has started, the closure would be discarded by the unbinding instead of waited for.
    ASSERT_TRUE(started.Wait(kEventLimit));

    destroyer->PostTask([&] {
        runner.reset();
        // Were the destroyer only sleeping, the wait would give up after 100 rounds of 5 ms with
        // the closure still blocked, and this would be false.
        closureDoneAtDestruction = closureDone;
        destroyed.Set();
    });
    destroyer->PostTask([&] { release.Set(); });

    ASSERT_TRUE(destroyed.Wait(kEventLimit));
    EXPECT_TRUE(closureDoneAtDestruction);
}

TEST_F(RtcThreadRunnerTest, AClosureMayDestroyItsOwnRunnerWithoutWaiting) {
    auto runner = std::make_unique<RtcThreadRunner>(thread_.get());
    rtc::Event destroyed;
    DeliveryLog::Clock::duration destruction{};
    runner->Post([&] {
        const auto start = DeliveryLog::Clock::now();
        // The carrier still counts as 1 here; the wait is skipped because the caller is the old
        // thread itself.
        runner.reset();
        destruction = DeliveryLog::Clock::now() - start;
        destroyed.Set();
    });
    ASSERT_TRUE(destroyed.Wait(kEventLimit));
    // Waiting for itself would take the full 500 ms.
    EXPECT_LT(destruction, 400ms);
}

}  // namespace
