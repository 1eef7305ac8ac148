#pragma once

#include <map>
#include <vector>

#include "base/strings/mac_address.h"
#include "base/time/time_val.h"

namespace vopa {

// Limits wake-on-LAN relays: a MAC may be relayed at most twice within 60
// seconds, unless it comes with a MAC that may still be relayed. Times are
// on the monotonic clock.
class WakeOnLanThrottle {
public:
    static constexpr int kMaxRequests = 2;
    static constexpr TimeVal kWindow{60, 0};

    // True when every MAC of the request has had its share within the window.
    bool IsThrottled(const std::vector<MacAddress>& request, const TimeVal& now) const;
    // Counts the request for every MAC in it; times past the window are let go.
    void Record(const std::vector<MacAddress>& request, const TimeVal& now);

private:
    // Per MAC: when each counted request stops counting.
    std::map<MacAddress, std::vector<TimeVal>> expiries_;
};

}  // namespace vopa
