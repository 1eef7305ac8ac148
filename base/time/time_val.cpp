/*
 * Builds times from clock readings and unit counts. The factories, sums and positive differences
 * go through FromMicroseconds, which keeps the microseconds part below one second.
 */
#include "base/time/time_val.h"

#include <ctime>

namespace vopa {
namespace {

constexpr uint64_t kMicrosPerSecond = 1'000'000;

uint64_t ReadClockNanoseconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

TimeVal TimeVal::Now() { return FromNanoseconds(ReadClockNanoseconds(CLOCK_MONOTONIC)); }

TimeVal TimeVal::SystemNow() { return FromNanoseconds(ReadClockNanoseconds(CLOCK_REALTIME)); }

TimeVal TimeVal::FromNanoseconds(uint64_t nanoseconds) { return FromMicroseconds(nanoseconds / 1000); }

TimeVal TimeVal::FromMicroseconds(uint64_t microseconds) {
    return {static_cast<int64_t>(microseconds / kMicrosPerSecond),
            static_cast<int32_t>(microseconds % kMicrosPerSecond)};
}

TimeVal TimeVal::FromMilliseconds(uint64_t milliseconds) { return FromMicroseconds(milliseconds * 1000); }

int64_t TimeVal::WholeMilliseconds() const { return seconds * 1000 + microseconds / 1000; }

TimeVal TimeVal::Until(const TimeVal& due, const TimeVal& now) {
    // Checked before subtracting because the counts are unsigned: a due time 1 us in the past
    // would wrap to a huge delay.
    if (due < now) return {};
    return FromMicroseconds(due.TotalMicroseconds() - now.TotalMicroseconds());
}

TimeVal operator+(const TimeVal& a, const TimeVal& b) {
    // Adding whole counts does the carry: 1.6 s + 2.7 s is 4,300,000 us, split into 4 s and
    // 300,000 us.
    return TimeVal::FromMicroseconds(a.TotalMicroseconds() + b.TotalMicroseconds());
}

}  // namespace vopa
