#pragma once

#include <cstdint>

namespace vopa {

// The operating system's id of the calling thread.
uint64_t CurrentThreadId();

}  // namespace vopa
