/*
 * Breaks a wall-clock time into local calendar fields, shifting tm's years since 1900 and its
 * months counted from 0.
 */
#include "base/time/local_time.h"

#include <ctime>

namespace vopa {

LocalTime LocalTime::From(const TimeVal& wallClock) {
    const auto seconds = static_cast<std::time_t>(wallClock.seconds);
    std::tm local{};
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
            wallClock.microseconds / 1000};
}

}  // namespace vopa
