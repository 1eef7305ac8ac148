/*
 * Tests the process-wide pools and, through a fixture with its own pool, how threads are created,
 * initialised, reused and ended. Since tasks run on real threads, tests hold them at a known point
 * with promises and poll for results that arrive later. Waits are bounded, so a broken pool fails
 * a test instead of hanging it.
 */
#include "base/task/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "base/testing/thread_end_notice.h"
#include "platform/testing/wait_for.h"

namespace vopa {
namespace {

using platform::testing::WaitFor;

constexpr auto kBound = std::chrono::seconds(10);

TEST(ThreadPoolTest, GetGivesOnePoolPerLevelAndNormalForOtherValues) {
    for (int level = 0; level < 5; ++level) EXPECT_EQ(ThreadPool::Get(level).priorityLevel(), level);
    EXPECT_EQ(&ThreadPool::Get(7), &ThreadPool::Get(1));
    EXPECT_EQ(&ThreadPool::Get(-1), &ThreadPool::Get(1));
    EXPECT_NE(&ThreadPool::Get(0), &ThreadPool::Get(2));
}

TEST(ThreadPoolTest, ProcessPoolRunsTasksOffTheCallingThread) {
    std::promise<std::thread::id> ranOn;
    ThreadPool::Get(1).RunAsync([&] { ranOn.set_value(std::this_thread::get_id()); });
    auto future = ranOn.get_future();
    ASSERT_EQ(future.wait_for(kBound), std::future_status::ready);
    EXPECT_NE(future.get(), std::this_thread::get_id());
}

class LocalThreadPoolTest : public ::testing::Test {
protected:
    // Thread ids in the order their init hook ran.
    std::mutex mutex;
    // Guarded by `mutex`, since the hook runs on the pooled threads. Both are declared before
    // `pool` and so outlive it, including the joining of idle threads in its destructor.
    std::vector<std::thread::id> initialised;
    std::optional<ThreadPool> pool{std::in_place, ThreadPriority::Normal, [this] {
                                       std::lock_guard lock(mutex);
                                       initialised.push_back(std::this_thread::get_id());
                                   }};

    bool Initialised(std::thread::id id) {
        std::lock_guard lock(mutex);
        return std::find(initialised.begin(), initialised.end(), id) != initialised.end();
    }
};

TEST_F(LocalThreadPoolTest, EveryNewThreadRunsTheInitHookFirst) {
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> initialisedFirst = 0;
    std::atomic<int> started = 0;
    for (int i = 0; i < 3; ++i) {
        pool->RunAsync([&, released] {
            if (Initialised(std::this_thread::get_id())) ++initialisedFirst;
            ++started;
            // Keeps each thread borrowed until all three tasks are posted. A thread given back
            // sooner could be reused, and fewer than three would be created.
            released.wait();
        });
    }
    ASSERT_TRUE(WaitFor([&] { return started == 3; }));
    release.set_value();
    // A thread is returned only after its task has finished, slightly later than the release, so
    // the count has to be polled.
    ASSERT_TRUE(WaitFor([&] { return pool->IdleThreadCount() == 3; }));
    EXPECT_EQ(initialisedFirst, 3);
    std::lock_guard lock(mutex);
    EXPECT_EQ(initialised.size(), 3u);
}

TEST_F(LocalThreadPoolTest, ReturnedThreadIsReusedAndBusyOneIsNot) {
    std::thread::id first, second;
    pool->RunSync([&] { first = std::this_thread::get_id(); });
    // No polling needed: RunSync holds the borrowed thread in a local of the calling thread, which
    // gives it back before returning.
    EXPECT_EQ(pool->IdleThreadCount(), 1u);
    pool->RunSync([&] {
        second = std::this_thread::get_id();
        // This thread is busy, so a task posted from here takes another one.
        std::promise<std::thread::id> nested;
        // The pool's only thread is running this very task, so the factory makes a second one. On
        // the same thread the wait below would time out.
        pool->RunAsync([&] { nested.set_value(std::this_thread::get_id()); });
        auto future = nested.get_future();
        ASSERT_EQ(future.wait_for(kBound), std::future_status::ready);
        EXPECT_NE(future.get(), second);
    });
    EXPECT_EQ(first, second);
}

TEST_F(LocalThreadPoolTest, IsNeverTheCurrentThread) {
    EXPECT_FALSE(pool->IsCurrentThread());
    // Starts as true so that a task that never ran would fail the test.
    bool inside = true;
    pool->RunSync([&] { inside = pool->IsCurrentThread(); });
    EXPECT_FALSE(inside);
}

TEST_F(LocalThreadPoolTest, TaskStillRunningWhenThePoolGoesEndsItsThreadAlone) {
    std::promise<void> release;
    std::promise<void> threadEnded;
    std::atomic<bool> started = false;
    pool->RunAsync([&, released = release.get_future().share()] {
        testing::NotifyWhenThisThreadEnds(threadEnded);
        started = true;
        released.wait();
    });
    // The task must hold its thread before the pool goes; an idle thread would simply be joined by
    // the pool's destructor.
    ASSERT_TRUE(WaitFor([&] { return started.load(); }));
    pool.reset();
    // Released only now, the task gives its runner back to a pool that no longer exists. The
    // deleter then runs on the runner's own thread and passes the runner to a detached thread,
    // which ends it.
    release.set_value();
    EXPECT_EQ(threadEnded.get_future().wait_for(kBound), std::future_status::ready);
}

}  // namespace
}  // namespace vopa
