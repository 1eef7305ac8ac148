#pragma once

#include <set>

#include "rtc_base/third_party/sigslot/sigslot.h"
#include "transport/tunnel/tunnel_relay.h"

namespace vopa {

// The relays an endpoint started that have not ended yet. Ends those left
// when it goes: a relay left running would hold its sockets past the stop of
// their thread's socket server, which must have none left.
class TunnelRelays : public sigslot::has_slots<sigslot::single_threaded> {
public:
    TunnelRelays() = default;
    TunnelRelays(const TunnelRelays&) = delete;
    TunnelRelays& operator=(const TunnelRelays&) = delete;
    ~TunnelRelays() override;

    // Keeps `relay` until it ends; returns it.
    TunnelRelay* Add(TunnelRelay* relay);
    size_t size() const { return live_.size(); }

private:
    void OnEnded(TunnelRelay* relay) { live_.erase(relay); }

    std::set<TunnelRelay*> live_;
};

}  // namespace vopa
