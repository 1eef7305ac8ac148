#pragma once

#include <cstdint>

namespace vopa {

// libvpx's speed (VP8E_SET_CPUUSED) for a target bitrate in kbit/s: faster
// as the rate rises, except 0 (no rate set yet) and above 40000 kbit/s,
// which both use -8.
int32_t CpuUsedForBitrate(uint32_t kbps);
// libvpx's static threshold (VP8E_SET_STATIC_THRESHOLD): how much change a
// macroblock may show and still be skipped; lower as the rate rises.
uint32_t StaticThresholdForBitrate(uint32_t kbps);

}  // namespace vopa
