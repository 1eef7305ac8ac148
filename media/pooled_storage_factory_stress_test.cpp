#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "media/pooled_storage_factory.h"

namespace vopa {
namespace {

constexpr Size kFrame{64, 16};
constexpr int kRounds = 2000;
constexpr size_t kMailboxSize = 2;

uint8_t* Luma(BitmapStorageInterface& storage) { return storage.GetI420()->DataY(); }
size_t LumaBytes(BitmapStorageInterface& storage) {
    return static_cast<size_t>(storage.GetI420()->StrideY() * kFrame.height);
}

bool AllBytesAre(BitmapStorageInterface& storage, uint8_t mark) {
    return std::all_of(Luma(storage), Luma(storage) + LumaBytes(storage),
                       [mark](uint8_t byte) { return byte == mark; });
}

// Each thread marks the storages it gets with its own byte and checks the
// mark is intact, and passes some through a mailbox that either thread
// empties, so storages go back to the pool from both threads.
TEST(PooledStorageFactoryStressTest, TwoThreadsNeverHoldTheSameStorage) {
    PooledStorageFactory factory;
    std::mutex mailboxMutex;
    std::deque<std::shared_ptr<BitmapStorageInterface>> mailbox;
    std::atomic<int> failures = 0;
    auto work = [&](uint8_t mark) {
        for (int round = 0; round < kRounds; ++round) {
            auto first = factory.Create(PixelFormat::kI420, kFrame, {});
            auto second = factory.Create(PixelFormat::kI420, kFrame, {});
            if (!first || !second || first == second) {
                ++failures;
                continue;
            }
            for (auto* storage : {first.get(), second.get()}) std::memset(Luma(*storage), mark, LumaBytes(*storage));
            if (!AllBytesAre(*first, mark) || !AllBytesAre(*second, mark)) ++failures;

            std::shared_ptr<BitmapStorageInterface> taken;
            {
                std::lock_guard lock(mailboxMutex);
                mailbox.push_back(std::move(first));
                if (mailbox.size() > kMailboxSize) {
                    taken = std::move(mailbox.front());
                    mailbox.pop_front();
                }
            }
            if (taken && !AllBytesAre(*taken, Luma(*taken)[0])) ++failures;
        }
    };
    std::thread other(work, uint8_t{2});
    work(uint8_t{1});
    other.join();
    mailbox.clear();
    EXPECT_EQ(failures.load(), 0);
    // Two held by each thread, the mailbox and one on its way out.
    EXPECT_LE(factory.PooledCount(), 2 * 2 + kMailboxSize + 1);
}

}  // namespace
}  // namespace vopa
