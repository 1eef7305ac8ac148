#pragma once

#include <compare>
#include <cstdint>

namespace vopa {

// A point in time or a delay: seconds and microseconds, microseconds always
// kept in 0..999999. Due times are on the monotonic clock (Now), wall-clock
// times come from SystemNow.
struct TimeVal {
    int64_t seconds = 0;
    int32_t microseconds = 0;

    static TimeVal Now();
    static TimeVal SystemNow();

    static TimeVal FromNanoseconds(uint64_t nanoseconds);
    static TimeVal FromMicroseconds(uint64_t microseconds);
    static TimeVal FromMilliseconds(uint64_t milliseconds);

    // Seconds and microseconds as one count, compared unsigned as the queue does.
    // Inline: every comparison of the runners' queues goes through it.
    uint64_t TotalMicroseconds() const {
        return static_cast<uint64_t>(seconds) * 1'000'000 + static_cast<uint64_t>(microseconds);
    }
    // Whole milliseconds, truncated: 1.9 ms is 1 ms.
    int64_t WholeMilliseconds() const;

    // The time left until `due`; zero when `due` lies in the past, never negative.
    static TimeVal Until(const TimeVal& due, const TimeVal& now);

    friend TimeVal operator+(const TimeVal& a, const TimeVal& b);
    friend bool operator==(const TimeVal& a, const TimeVal& b) {
        return a.TotalMicroseconds() == b.TotalMicroseconds();
    }
    friend auto operator<=>(const TimeVal& a, const TimeVal& b) {
        return a.TotalMicroseconds() <=> b.TotalMicroseconds();
    }
};

}  // namespace vopa
