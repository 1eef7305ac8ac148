#pragma once

#include <cstddef>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace vopa {

// Memory blocks of one size, for objects made on one thread and destroyed on
// another, a pairing malloc serves slowly (both sides take its arena lock for
// every block). Each thread keeps the blocks it freed at hand and passes them
// on to the shared list a batch at a time; a thread short of blocks takes the
// whole shared list.
template <std::size_t BlockSize>
class RecycledBlocks {
public:
    static void* Allocate() {
        if (localGone) return ::operator new(BlockSize);
        Blocks& mine = local.blocks;
        if (mine.empty()) {
            Shared& shared = TheShared();
            std::lock_guard lock(shared.mutex);
            std::swap(mine, shared.blocks);
        }
        if (mine.empty()) return ::operator new(BlockSize);
        void* block = mine.back();
        mine.pop_back();
        return block;
    }

    static void Free(void* block) {
        if (localGone) {
            ::operator delete(block);
            return;
        }
        Blocks& mine = local.blocks;
        mine.push_back(block);
        if (mine.size() < kBatch) return;
        {
            Shared& shared = TheShared();
            std::lock_guard lock(shared.mutex);
            while (!mine.empty() && shared.blocks.size() < kMostShared) {
                shared.blocks.push_back(mine.back());
                mine.pop_back();
            }
        }
        FreeAll(mine);
    }

private:
    // Blocks a thread frees before it hands them on, and the most the shared
    // list keeps; what lies beyond goes back to the heap.
    static constexpr std::size_t kBatch = 64;
    static constexpr std::size_t kMostShared = 4096;

    using Blocks = std::vector<void*>;

    struct Shared {
        std::mutex mutex;
        Blocks blocks;
    };

    struct Local {
        ~Local() {
            localGone = true;
            FreeAll(blocks);
        }
        Blocks blocks;
    };

    // Never destroyed: blocks may be freed until the very end of the process.
    static Shared& TheShared() {
        static auto* shared = new Shared;
        return *shared;
    }

    static void FreeAll(Blocks& blocks) {
        for (void* block : blocks) ::operator delete(block);
        blocks.clear();
    }

    static thread_local Local local;
    // Set once the thread's own list is gone, so that blocks freed while the
    // thread ends go straight back to the heap.
    static thread_local bool localGone;
};

template <std::size_t BlockSize>
thread_local typename RecycledBlocks<BlockSize>::Local RecycledBlocks<BlockSize>::local;
template <std::size_t BlockSize>
thread_local bool RecycledBlocks<BlockSize>::localGone = false;

}  // namespace vopa
