/*
 * Checks how SignalConnections ties callbacks to their owner: which still run once the owner is
 * reset or disconnected, on which thread, and after what delay. The fixture tests advance clock by
 * hand and then call runner.RunPending(), so debounce delays cost no real time. Where a second
 * thread matters, a callback or a post sets an atomic flag and blocks on a shared future, and the
 * test waits for that flag before it acts, then releases the future and joins.
 */
#include "base/signals/signal_connections.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/manual_thread_runner.h"
#include "platform/testing/wait_for.h"

namespace vopa {
namespace {

using platform::testing::WaitFor;

class SignalConnectionsTest : public ::testing::Test {
protected:
    testing::ManualClock clock;
    testing::ManualThreadRunner runner{clock};
    // Declared after runner, so it is destroyed first, while the runner it points to still exists.
    // The unique_ptr lets a test end the owner's life early.
    std::unique_ptr<SignalConnections> owner = std::make_unique<SignalConnections>("test", &runner);
    std::vector<std::string> calls;
};

TEST_F(SignalConnectionsTest, NothingOfADestroyedOwnerRuns) {
    signals::signal<void(int)> sig;
    // The inner lambda keeps only the pointer, which is enough because the callers here pass
    // string literals.
    const auto record = [this](const char* kind) {
        return [this, kind](int value) { calls.push_back(kind + std::to_string(value)); };
    };
    owner->ConnectSameThread(sig, record("same "));
    owner->ConnectAsync(sig, record("async "));
    owner->ConnectAsyncDebounced(sig, record("debounced "), TimeVal::FromMilliseconds(5));
    auto lastCall = owner->AsyncDebouncedFromLastCall([this] { calls.push_back("last"); },
                                                      TimeVal::FromMilliseconds(5));
    // Only the same-thread target runs inside the emission; the other three deliveries wait for
    // the runner.
    sig(1);
    lastCall();
    EXPECT_EQ(calls, std::vector<std::string>{"same 1"});

    owner.reset();
    sig(2);
    lastCall();
    // 10 ms is past both 5 ms delays, so the debounced tasks are due, and silence cannot come from
    // running them too early.
    clock.AdvanceMilliseconds(10);
    runner.RunPending();  // the tasks posted before run, but do nothing
    EXPECT_EQ(calls, std::vector<std::string>{"same 1"});
    EXPECT_FALSE(runner.NextDelay());
}

TEST_F(SignalConnectionsTest, AsyncDeliveryRunsOnTheOwnersRunnerWithCopiedArguments) {
    signals::signal<void(bool&)> sig;
    owner->ConnectAsync(sig, [this](bool& flag) {
        flag = true;
        calls.push_back(runner.IsCurrentThread() ? "on runner" : "elsewhere");
    });
    bool flag = false;
    // Joining before flag is read keeps the two threads from touching it at once, and shows that
    // the emission itself ran no callback.
    std::thread([&] { sig(flag); }).join();
    EXPECT_TRUE(calls.empty());
    runner.RunPending();
    EXPECT_EQ(calls, std::vector<std::string>{"on runner"});
    EXPECT_FALSE(flag);
}

TEST_F(SignalConnectionsTest, OwnerDestroyedInsideItsOwnCallbackIsNotCalledAgain) {
    signals::signal<void()> sig;
    int firstCalls = 0, secondCalls = 0;
    owner->ConnectSameThread(sig, [&] {
        ++firstCalls;
        owner.reset();  // returns at once: nothing waits for this very call
    });
    // Already connected when the emission starts, so it would run next if destroying the owner did
    // not also stop targets the emission has yet to reach.
    owner->ConnectSameThread(sig, [&] { ++secondCalls; });
    sig();
    sig();
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
}

TEST_F(SignalConnectionsTest, TaskOfDestroyedOwnerNeverRunsWhileAnotherCallbackHoldsItsToken) {
    signals::signal<void()> blocking, posting;
    std::promise<void> release;
    std::atomic<bool> inside = false;
    owner->ConnectSameThread(blocking, [&, released = release.get_future().share()] {
        inside = true;
        released.wait();
    });
    bool taskRan = false;
    owner->ConnectAsync(posting, [&] { taskRan = true; });

    std::thread other([&] { blocking(); });
    ASSERT_TRUE(WaitFor([&] { return inside.load(); }));
    // The task is queued while the owner is still alive; what is tested is whether it runs later.
    posting();
    // The blocked callback is released only further down, so a reset that waited for it would hang
    // the test.
    owner.reset();  // the other thread's callback still holds the token
    runner.RunPending();
    release.set_value();
    other.join();
    EXPECT_FALSE(taskRan);
}

// A runner whose RunAsync runs a hook of the test's on the posting thread
// before it queues the task.
class HookedRunner : public ThreadRunner {
public:
    std::function<void()> onPost;

    void RunAsync(Task task, const TimeVal&) override {
        // Called before the mutex is taken, so a hook that blocks or destroys the owner does so
        // without holding it.
        if (onPost) onPost();
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    void RunSync(Task task) override { task(); }
    bool IsCurrentThread() const override { return false; }

private:
    std::mutex mutex_;
    std::vector<Task> tasks_;
};

// A post from another thread, say a pool task handing over its result, may
// still be inside the runner when the owner goes; the runner may go next.
TEST(SignalConnectionsPostTest, DestroyingTheOwnerWaitsForAPostInProgressOnAnotherThread) {
    HookedRunner runner;
    std::promise<void> release;
    std::atomic<bool> posting = false;
    // The future is shared because std::function needs a copyable callable, and a plain
    // std::future can only be moved.
    runner.onPost = [&posting, released = release.get_future().share()] {
        posting = true;
        released.wait();
    };
    auto owner = std::make_unique<SignalConnections>("test", &runner);
    const auto deliver = owner->Async([](int) {});
    std::thread poster([&] { deliver(1); });
    ASSERT_TRUE(WaitFor([&] { return posting.load(); }));

    std::atomic<bool> destroyed = false;
    std::thread destroyer([&] {
        owner.reset();
        destroyed = true;
    });
    // WaitFor is expected to time out: the post stays inside onPost until release is set, and
    // reset() must not return before that.
    EXPECT_FALSE(WaitFor([&] { return destroyed.load(); }, std::chrono::milliseconds(200)));
    release.set_value();
    poster.join();
    destroyer.join();
    EXPECT_TRUE(destroyed);
}

TEST(SignalConnectionsPostTest, AnOwnerDestroyedInsideItsOwnPostDoesNotWaitForIt) {
    HookedRunner runner;
    auto owner = std::make_unique<SignalConnections>("test", &runner);
    // The owner goes on the very thread that is posting, so waiting for that post to finish would
    // never end.
    runner.onPost = [&] { owner.reset(); };
    const auto deliver = owner->AsyncDebounced([] {}, TimeVal::FromMilliseconds(5));
    deliver();
    EXPECT_FALSE(owner);
}

TEST_F(SignalConnectionsTest, AddKeepsOnlyLiveConnections) {
    signals::signal<void()> sig;
    // A handle that was disconnected and one that never had a target both report not connected, so
    // neither is counted.
    const auto revoked = sig.connect([] {});
    revoked.disconnect();
    owner->Add(revoked);
    owner->Add(signals::connection());
    EXPECT_EQ(owner->ConnectionCount(), 0u);
    owner->Add(sig.connect([] {}));
    EXPECT_EQ(owner->ConnectionCount(), 1u);
}

TEST_F(SignalConnectionsTest, DisconnectAllWithWaitReturnsAfterRunningCallsEnd) {
    signals::signal<void()> sig;
    std::promise<void> release;
    std::atomic<bool> inside = false, callEnded = false;
    const auto connection = owner->ConnectSameThread(sig, [&, released = release.get_future().share()] {
        inside = true;
        released.wait();
        callEnded = true;
    });
    std::thread emitter([&] { sig(); });
    ASSERT_TRUE(WaitFor([&] { return inside.load(); }));

    std::atomic<bool> waitReturned = false;
    bool endedBeforeReturn = false;
    std::thread revoker([&] {
        owner->DisconnectAll(true);
        // Sampled right after DisconnectAll returns; once both threads are joined callEnded would
        // be true whatever the order had been.
        endedBeforeReturn = callEnded;
        waitReturned = true;
    });
    // The connection is revoked before the wait ends, so this shows that DisconnectAll has begun
    // while the target is still held.
    ASSERT_TRUE(WaitFor([&] { return !connection.connected(); }));
    EXPECT_FALSE(waitReturned);
    release.set_value();
    revoker.join();
    emitter.join();
    EXPECT_TRUE(endedBeforeReturn);
    EXPECT_EQ(owner->ConnectionCount(), 0u);
}

TEST_F(SignalConnectionsTest, DisconnectAllStopsDeliveriesButNotTasksPostedBefore) {
    signals::signal<void(int)> sig;
    owner->ConnectAsync(sig, [this](int value) { calls.push_back(std::to_string(value)); });
    sig(1);
    // The owner lives on, so the task already queued for 1 still runs; only the emission of 2
    // finds no target.
    owner->DisconnectAll(false);
    EXPECT_EQ(owner->ConnectionCount(), 0u);
    sig(2);
    runner.RunPending();
    EXPECT_EQ(calls, std::vector<std::string>{"1"});
}

TEST_F(SignalConnectionsTest, DebouncedDeliversFirstCallOfBurstAfterDelay) {
    signals::signal<void(int)> sig;
    owner->ConnectAsyncDebounced(sig, [this](int value) { calls.push_back(std::to_string(value)); },
                                 TimeVal::FromMilliseconds(100));
    sig(1);
    clock.AdvanceMilliseconds(40);
    sig(2);
    sig(3);
    // The delay counts from the first call: 40 + 59 = 99 ms is still too early, and one more
    // millisecond makes it due. The calls with 2 and 3 neither extend the delay nor replace the
    // value 1.
    clock.AdvanceMilliseconds(59);
    runner.RunPending();
    EXPECT_TRUE(calls.empty());
    clock.AdvanceMilliseconds(1);
    runner.RunPending();
    EXPECT_EQ(calls, std::vector<std::string>{"1"});
    EXPECT_FALSE(runner.NextDelay());

    // After a delivery the next call opens a new burst with its own full delay.
    sig(4);
    clock.AdvanceMilliseconds(100);
    runner.RunPending();
    EXPECT_EQ(calls, (std::vector<std::string>{"1", "4"}));
}

TEST_F(SignalConnectionsTest, DebouncedCallMadeDuringDeliveryIsDeliveredAgain) {
    // Declared before it is assigned, because the callback refers to it by reference to call it
    // again.
    std::function<void(int)> debounced;
    debounced = owner->AsyncDebounced(
        [&](int value) {
            calls.push_back(std::to_string(value));
            // By the time the callback runs its burst is over, so this call is not swallowed: 2
            // arrives after another 10 ms.
            if (value == 1) debounced(2);
        },
        TimeVal::FromMilliseconds(10));
    debounced(1);
    clock.AdvanceMilliseconds(10);
    runner.RunPending();
    clock.AdvanceMilliseconds(10);
    runner.RunPending();
    EXPECT_EQ(calls, (std::vector<std::string>{"1", "2"}));
}

TEST_F(SignalConnectionsTest, DebouncedFromLastCallDeliversOnceDelayAfterLastCall) {
    signals::signal<void()> sig;
    owner->ConnectAsyncDebouncedFromLastCall(sig, [this] { calls.push_back("fired"); },
                                             TimeVal::FromMilliseconds(100));
    sig();
    clock.AdvanceMilliseconds(60);
    sig();
    clock.AdvanceMilliseconds(60);
    sig();  // 120 ms after the first call
    // The last call came at 120 ms, so delivery is due at 220 ms: nothing at 219, one call at 220.
    // Each 60 ms gap is shorter than the delay, so each call pushes it back.
    clock.AdvanceMilliseconds(99);
    runner.RunPending();
    EXPECT_TRUE(calls.empty());
    clock.AdvanceMilliseconds(1);
    runner.RunPending();
    EXPECT_EQ(calls, std::vector<std::string>{"fired"});
    EXPECT_FALSE(runner.NextDelay());
}

}  // namespace
}  // namespace vopa
