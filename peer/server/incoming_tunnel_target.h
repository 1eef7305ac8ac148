#pragma once

#include <memory>
#include <optional>
#include <string>

#include "connect/connect_server_info.h"
#include "rtc_base/stream.h"

namespace vopa {

// The local servers that tunnels opened by peers are relayed to, as the
// peer-connection server sees them; the loopback endpoints implement it
// above this layer.
class IncomingTunnelTarget {
public:
    virtual ~IncomingTunnelTarget() = default;

    // The local server that serves tunnels labelled `label`, if any.
    virtual std::optional<ConnectServerInfo> FindTargetServer(const std::string& label) const = 0;
    // Connects to `server` and relays `tunnel` to it; the relay then manages
    // itself and the tunnel.
    virtual void Start(const std::string& sessionId, std::unique_ptr<rtc::StreamInterface> tunnel,
                       const ConnectServerInfo& server) = 0;
};

}  // namespace vopa
