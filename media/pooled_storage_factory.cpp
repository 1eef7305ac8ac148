/*
 * Keeps storages in slots and lends each one through a second shared pointer that does not own it.
 * Create goes to Lend, which takes an idle slot with an equal request or adds a new one. The lent
 * pointer's control block lives inside the slot, and releasing that block is the signal that marks
 * the slot idle again. One mutex guards the slot list and the lent flags, while storages are
 * created and destroyed outside it.
 */
#include "media/pooled_storage_factory.h"

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace vopa {
namespace {

struct Request {
    PixelFormat format;
    Size size;
    BitmapAlign align;
    friend bool operator==(const Request&, const Request&) = default;
};

// Room for the control block of the shared pointer a storage is lent with,
// so that lending allocates nothing.
constexpr std::size_t kHolderRoom = 64;

struct Slot {
    Slot(const Request& made, std::shared_ptr<BitmapStorageInterface> madeStorage)
        : request(made), storage(std::move(madeStorage)) {}

    const Request request;
    const std::shared_ptr<BitmapStorageInterface> storage;
    // Starts true because a slot is added for a request being served; no other thread can take it
    // before Lend returns it.
    bool lent = true;  // under the pool's mutex
    alignas(std::max_align_t) std::byte holderRoom[kHolderRoom];
};

}  // namespace

class StoragePool : public std::enable_shared_from_this<StoragePool> {
public:
    std::shared_ptr<BitmapStorageInterface> Lend(const Request& request);
    // Runs on whichever thread drops the last reference, strong or weak. That thread must not hold
    // mutex_, which is not recursive.
    void GiveBack(Slot* slot) {
        std::lock_guard lock(mutex_);
        slot->lent = false;
    }
    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return slots_.size();
    }

private:
    Slot* TakeIdle(const Request& request);
    Slot* AddLent(const Request& request);

    mutable std::mutex mutex_;
    // Held by pointer so that a Slot keeps its address when the vector grows or erases; lent
    // control blocks and allocators point into it.
    std::vector<std::unique_ptr<Slot>> slots_;
    CPUMemoryBitmapStorageFactory factory_;
};

namespace {

// Places the lent pointer's control block in its slot's room; freeing the
// block, which happens after the last holder let go, returns the slot.
template <typename T>
class SlotAllocator {
public:
    using value_type = T;

    SlotAllocator(Slot* slot, std::shared_ptr<StoragePool> pool) : slot_(slot), pool_(std::move(pool)) {}
    // shared_ptr rebinds the allocator to its own control block type, which needs this conversion.
    template <typename U>
    SlotAllocator(const SlotAllocator<U>& other) : slot_(other.slot_), pool_(other.pool_) {}

    // Hands out the same room each time, which works because a slot has one control block at a
    // time. A standard library with a larger block fails to compile here instead of overrunning
    // the room.
    T* allocate(std::size_t) {
        static_assert(sizeof(T) <= kHolderRoom && alignof(T) <= alignof(std::max_align_t));
        return reinterpret_cast<T*>(slot_->holderRoom);
    }
    // shared_ptr calls this on a copy of the allocator, taken before the block is destroyed, so
    // pool_ keeps the pool alive until GiveBack has returned.
    void deallocate(T*, std::size_t) { pool_->GiveBack(slot_); }

    friend bool operator==(const SlotAllocator& a, const SlotAllocator& b) { return a.slot_ == b.slot_; }

private:
    template <typename>
    friend class SlotAllocator;

    Slot* slot_;
    std::shared_ptr<StoragePool> pool_;
};

}  // namespace

// The lock is released between the two steps, so a matching storage may come back in the meantime;
// the cost is one extra slot. Null means the storage could not be created.
std::shared_ptr<BitmapStorageInterface> StoragePool::Lend(const Request& request) {
    Slot* slot = TakeIdle(request);
    if (!slot) slot = AddLent(request);
    if (!slot) return nullptr;
    // The deleter does nothing because the slot still owns the storage.
    return std::shared_ptr<BitmapStorageInterface>(
        slot->storage.get(), [](BitmapStorageInterface*) {}, SlotAllocator<Slot>(slot, shared_from_this()));
}

Slot* StoragePool::TakeIdle(const Request& request) {
    std::lock_guard lock(mutex_);
    for (const auto& slot : slots_) {
        if (!slot->lent && slot->request == request) {
            slot->lent = true;
            return slot.get();
        }
    }
    return nullptr;
}

Slot* StoragePool::AddLent(const Request& request) {
    // Done before locking, so a slow allocation does not hold up other threads that lend or
    // return.
    auto storage = factory_.Create(request.format, request.size, request.align);
    if (!storage) return nullptr;
    auto added = std::make_unique<Slot>(request, std::move(storage));
    Slot* slot = added.get();
    // Declared before the lock and therefore destroyed after it is released.
    std::vector<std::unique_ptr<Slot>> dropped;  // freed outside the lock
    std::lock_guard lock(mutex_);
    for (auto it = slots_.begin(); it != slots_.end();) {
        // Idle slots with an equal request stay, since one may have come back after TakeIdle
        // looked.
        if (!(*it)->lent && (*it)->request != request) {
            dropped.push_back(std::move(*it));
            it = slots_.erase(it);
        } else {
            ++it;
        }
    }
    slots_.push_back(std::move(added));
    return slot;
}

// The pool must be owned by a shared_ptr, or shared_from_this in Lend would throw.
PooledStorageFactory::PooledStorageFactory() : pool_(std::make_shared<StoragePool>()) {}

PooledStorageFactory::~PooledStorageFactory() = default;

std::shared_ptr<BitmapStorageInterface> PooledStorageFactory::Create(PixelFormat format, Size size, BitmapAlign align) {
    return pool_->Lend({format, size, align});
}

std::size_t PooledStorageFactory::PooledCount() const { return pool_->Count(); }

}  // namespace vopa
