/*
 * Keeps, for each MAC, the times at which its recorded requests stop counting. IsThrottled only
 * reads them, so the caller must call Record for a request it relays.
 */
#include "connect/wake_on_lan_throttle.h"

#include <algorithm>

namespace vopa {

bool WakeOnLanThrottle::IsThrottled(const std::vector<MacAddress>& request, const TimeVal& now) const {
    for (const MacAddress& mac : request) {
        const auto found = expiries_.find(mac);
        if (found == expiries_.end()) return false;
        // An expiry equal to now still counts, as in Record.
        const auto counting = std::count_if(found->second.begin(), found->second.end(),
                                            [&now](const TimeVal& expiry) { return !(expiry < now); });
        if (counting < kMaxRequests) return false;
    }
    // An empty request also ends here and counts as throttled.
    return true;
}

void WakeOnLanThrottle::Record(const std::vector<MacAddress>& request, const TimeVal& now) {
    for (const MacAddress& mac : request) {
        auto& expiries = expiries_[mac];
        std::erase_if(expiries, [&now](const TimeVal& expiry) { return expiry < now; });
        expiries.push_back(now + kWindow);
    }
}

}  // namespace vopa
