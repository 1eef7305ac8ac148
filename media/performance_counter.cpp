#include "media/performance_counter.h"

#include <ctime>

namespace vopa {
namespace {

// The counter counts nanoseconds of CLOCK_MONOTONIC, so its frequency is fixed.
constexpr int64_t kTicksPerSecond = 1'000'000'000;

}  // namespace

int64_t PerformanceCounter() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * kTicksPerSecond + now.tv_nsec;
}

int64_t PerformanceFrequency() { return kTicksPerSecond; }

int64_t TicksToMicroseconds(int64_t ticks) {
    // 128 bits, so that long spans cannot overflow the product.
    return static_cast<int64_t>(static_cast<__int128>(ticks) * 1'000'000 / PerformanceFrequency());
}

}  // namespace vopa
