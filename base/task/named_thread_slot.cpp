#include "base/task/named_thread_slot.h"

#include <map>
#include <mutex>

#include "base/logging/current_thread.h"

namespace vopa {
namespace {

struct SlotMap {
    std::mutex mutex;
    std::map<std::string, void*, std::less<>> entries;
};

SlotMap& Slots() {
    // Never destroyed: threads may still look up their slot while the process ends.
    static auto* slots = new SlotMap;
    return *slots;
}

}  // namespace

std::string NamedThreadSlotKey(std::string_view name, uint64_t threadId) {
    return std::string(name) + std::to_string(threadId);
}

void* NamedThreadSlot(std::string_view name, bool store, void* value) {
    const std::string key = NamedThreadSlotKey(name, CurrentThreadId());
    SlotMap& slots = Slots();
    std::lock_guard lock(slots.mutex);
    void*& entry = slots.entries[key];
    if (store) entry = value;
    return entry;
}

}  // namespace vopa
