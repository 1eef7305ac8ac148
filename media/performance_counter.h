#pragma once

#include <cstdint>

namespace vopa {

// Ticks of the high-resolution monotonic clock that encode and decode times
// are taken with; PerformanceFrequency (ticks a second) is fixed here.
int64_t PerformanceCounter();
int64_t PerformanceFrequency();
// Whole microseconds of a tick count, truncated.
int64_t TicksToMicroseconds(int64_t ticks);

}  // namespace vopa
