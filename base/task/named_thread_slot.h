#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vopa {

// A per-thread pointer kept by name in one process-wide map, for thread
// kinds that have no thread-local variable of their own. When `store` is
// true the calling thread's entry under `name` becomes `value` first. Returns
// the entry, null when nothing was stored yet. Entries are never removed.
void* NamedThreadSlot(std::string_view name, bool store, void* value);

// The map key of `name` on the thread with the given id: the name followed
// directly by the id in decimal.
std::string NamedThreadSlotKey(std::string_view name, uint64_t threadId);

}  // namespace vopa
