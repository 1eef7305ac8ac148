/*
 * Updates the cell in place, working the new average out from the stored average and count, as no
 * earlier samples are kept.
 */
#include "session/control/update_min_max_avg.h"

#include <cmath>

namespace vopa {

void UpdateMinMaxAvg(rtcproto::StatsMinMaxAvgInt64& cell, int64_t sample) {
    const uint64_t count = cell.count();
    if (count == 0) {
        cell.set_min(sample);
        cell.set_max(sample);
        cell.set_avg(sample);
        cell.set_count(1);
        return;
    }
    if (sample < cell.min()) cell.set_min(sample);
    if (sample > cell.max()) cell.set_max(sample);
    // Both parts are taken separately, so that large sums cannot overflow.
    const double next = static_cast<double>(count + 1);
    // With average 15 after two samples, 31 gives 10 + 10.33, stored as 20; the next step starts
    // from that rounded value.
    const double average =
        static_cast<double>(cell.avg()) * static_cast<double>(count) / next + static_cast<double>(sample) / next;
    cell.set_avg(static_cast<int64_t>(std::round(average)));
    cell.set_count(count + 1);
}

}  // namespace vopa
