/*
 * Both lookups test ascending upper bounds and return at the first match, so the order of the
 * checks matters.
 */
#include "media/encoder/vp8_rate_tables.h"

namespace vopa {

int32_t CpuUsedForBitrate(uint32_t kbps) {
    if (kbps == 0) return -8;
    if (kbps <= 18000) return -10;
    if (kbps <= 25000) return -12;
    if (kbps <= 30000) return -14;
    if (kbps <= 40000) return -16;
    return -8;
}

uint32_t StaticThresholdForBitrate(uint32_t kbps) {
    if (kbps <= 3000) return 200;
    // Strict, unlike its neighbours: exactly 5000 gives 50, while exactly 3000 gives 200.
    if (kbps < 5000) return 100;
    if (kbps <= 10000) return 50;
    if (kbps <= 20000) return 25;
    if (kbps <= 25000) return 10;
    return 5;
}

}  // namespace vopa
