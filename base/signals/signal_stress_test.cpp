// Concurrency stress of signals, lifetime-checked callbacks and runners, run
// under ThreadSanitizer. Each test is bounded by a fixed number of rounds.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "base/signals/signal.h"
#include "base/signals/signal_connections.h"
#include "base/task/thread_pool.h"
#include "base/task/thread_runner_std_thread.h"
#include "platform/testing/wait_for.h"

namespace vopa {
namespace {

constexpr int kEmitters = 4;

// Emits `sig` a given number of times from each of several threads.
template <typename Signal>
class Emitters {
public:
    Emitters(Signal& sig, int emissionsPerThread) {
        for (int i = 0; i < kEmitters; ++i) {
            threads_.emplace_back([this, &sig, emissionsPerThread] {
                for (int n = 0; n < emissionsPerThread; ++n) sig();
                ++finished_;
            });
        }
    }
    ~Emitters() {
        for (auto& thread : threads_) thread.join();
    }
    bool Done() const { return finished_.load() == kEmitters; }

private:
    std::atomic<int> finished_ = 0;
    std::vector<std::thread> threads_;
};

// Owner state that callbacks read and the owner rewrites once revoked: a
// callback running after DisconnectAll(true) returned is a race here.
struct OwnerState {
    std::vector<int> values = std::vector<int>(8, 1);
};

TEST(SignalStressTest, EmitWhileOwnersConnectAndDisconnectAllWithWait) {
    signals::signal<void()> sig;
    std::atomic<long> lateCalls = 0;
    Emitters<signals::signal<void()>> emitters(sig, 20'000);
    while (!emitters.Done()) {
        auto state = std::make_unique<OwnerState>();
        SignalConnections owner("stress", nullptr);
        for (int i = 0; i < 3; ++i) {
            owner.ConnectSameThread(sig, [&lateCalls, values = &state->values] {
                if ((*values)[0] == 0) ++lateCalls;
            });
        }
        owner.DisconnectAll(true);
        state->values.assign(8, 0);
        state.reset();
    }
    EXPECT_EQ(lateCalls.load(), 0);
}

TEST(SignalStressTest, AsyncCallbacksOfAnOwnerDestroyedOnItsRunnerNeverRun) {
    signals::signal<void()> sig;
    auto runner = ThreadRunnerStdThread::Create("stress");
    std::atomic<long> lateCalls = 0;
    Emitters<signals::signal<void()>> emitters(sig, 5'000);
    while (!emitters.Done()) {
        auto state = std::make_unique<OwnerState>();
        auto owner = std::make_unique<SignalConnections>("stress", runner.get());
        owner->ConnectAsync(sig, [&lateCalls, values = &state->values] {
            if ((*values)[0] == 0) ++lateCalls;
        });
        // Owner and state die on the runner, where the callbacks run.
        runner->RunSync([&] {
            owner.reset();
            state->values.assign(8, 0);
            state.reset();
        });
    }
    runner->RunSync([] {});
    EXPECT_EQ(lateCalls.load(), 0);
}

// The runner goes right after the owner while another thread, like a pool
// task handing over its result, posts through the owner's wrapper: the
// sanitizers report a post that reaches the runner after the owner.
TEST(SignalStressTest, TheRunnerMayGoRightAfterAnOwnerThatAnotherThreadPostsThrough) {
    for (int round = 0; round < 100; ++round) {
        auto runner = ThreadRunnerStdThread::Create("stress");
        auto owner = std::make_unique<SignalConnections>("stress", runner.get());
        const auto deliver = owner->Async([] {});
        std::atomic<bool> posting = false, stop = false;
        std::thread poster([&posting, &stop, deliver] {
            while (!stop.load()) {
                deliver();
                posting = true;
            }
        });
        while (!posting.load()) std::this_thread::yield();
        owner.reset();
        runner.reset();
        stop = true;
        poster.join();
    }
}

TEST(SignalStressTest, PoolTasksFromManyThreads) {
    std::atomic<int> ran = 0;
    {
        ThreadPool pool(ThreadPriority::Normal);
        std::vector<std::thread> posters;
        for (int t = 0; t < kEmitters; ++t) {
            posters.emplace_back([&] {
                for (int i = 0; i < 500; ++i) pool.RunAsync([&] { ++ran; });
                pool.RunSync([] {});
            });
        }
        for (auto& poster : posters) poster.join();
        platform::testing::WaitFor([&] { return ran.load() >= kEmitters * 500; });
    }
    EXPECT_EQ(ran.load(), kEmitters * 500);
}

}  // namespace
}  // namespace vopa
