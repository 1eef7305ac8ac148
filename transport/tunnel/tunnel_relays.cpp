#include "transport/tunnel/tunnel_relays.h"

#include <utility>

namespace vopa {

TunnelRelays::~TunnelRelays() {
    // Taken out first: ending one relay can end another of the set, whose
    // End is then a no-op.
    const std::set<TunnelRelay*> live = std::exchange(live_, {});
    for (TunnelRelay* relay : live) relay->End();
}

TunnelRelay* TunnelRelays::Add(TunnelRelay* relay) {
    // A relay can end while it starts, before it is added.
    if (relay->ended()) return relay;
    live_.insert(relay);
    relay->SignalEnded.connect(this, &TunnelRelays::OnEnded);
    return relay;
}

}  // namespace vopa
