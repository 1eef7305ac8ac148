#pragma once

#include <string>

#include "proto/rtc/stats.pb.h"

namespace vopa {

// "TS:… ET:… FS:… ZV:… ZVM:… RTT:… PL:… TBR:…, MFPS:…", each cell as
// count x(min,avg,max) in 8 columns.
std::string FormatEncoderStats(const rtcproto::StatsVideoEncoderCombinedMesg& stats);
// "DCTS:… BCP:… BLK:… CMP:… LT:…", each cell in 3 columns.
std::string FormatCaptureStats(const rtcproto::StatsDesktopCaptureMesg& stats);

}  // namespace vopa
