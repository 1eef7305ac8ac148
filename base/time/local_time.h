#pragma once

#include <cstdint>

#include "base/time/time_val.h"

namespace vopa {

// A wall-clock time in the local time zone, to the millisecond.
struct LocalTime {
    int year = 0;
    int month = 0;  // 1 to 12
    int day = 0;    // of the month, 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    static LocalTime From(const TimeVal& wallClock);
};

}  // namespace vopa
