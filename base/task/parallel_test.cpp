/*
 * Checks that ForEachAsync visits each element exactly once, sets its event only after the last
 * call, and keeps within its worker limit. The callback uses the test's locals by reference, so
 * Wait must return before they are read or destroyed.
 */
#include "base/task/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/task/thread_pool.h"

namespace vopa {
namespace {

TEST(ParallelTest, EveryElementOnceAndTheEventAfterTheLast) {
    std::vector<int> items(100);
    for (int i = 0; i < 100; ++i) items[i] = i;
    std::mutex mutex;
    // A multiset, unlike a set, would also reveal an element visited twice.
    std::multiset<int> seen;
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    const auto event = Parallel::ForEachAsync(items.begin(), items.end(), items.size(), [&](int item) {
        const int now = ++running;
        // Raises the maximum without losing a concurrent update: a failed exchange reloads `most`,
        // and the loop ends once the stored value is at least `now`.
        for (int most = mostRunning.load(); now > most && !mostRunning.compare_exchange_weak(most, now);) {
        }
        std::this_thread::yield();
        {
            std::lock_guard lock(mutex);
            seen.insert(item);
        }
        --running;
    }, ThreadPool::Get(1));
    event->Wait();
    EXPECT_EQ(seen, std::multiset<int>(items.begin(), items.end()));
    EXPECT_LE(mostRunning.load(), static_cast<int>(Parallel::kMaxWorkers));
}

TEST(ParallelTest, EmptyRangeIsDoneAtOnce) {
    std::vector<int> none;
    const auto event = Parallel::ForEachAsync(none.begin(), none.end(), 0, [](int) { FAIL(); }, ThreadPool::Get(1));
    EXPECT_TRUE(event->IsSet());
}

}  // namespace
}  // namespace vopa
