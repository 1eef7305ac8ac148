#pragma once

#include <cstdint>

#include "proto/rtc/stats.pb.h"

namespace vopa {

// Folds one sample into a running minimum, maximum and average; a cell with
// count 0 holds no sample yet.
void UpdateMinMaxAvg(rtcproto::StatsMinMaxAvgInt64& cell, int64_t sample);

}  // namespace vopa
