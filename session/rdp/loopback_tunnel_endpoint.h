#pragma once

#include <memory>
#include <string>

#include "transport/tunnel/server_tunnel_opener.h"
#include "transport/tunnel/socket_to_tunnel.h"

namespace vopa {

// A loopback listener whose connections become tunnels of the
// peer-connection server; made, used and deleted on the server's thread.
class LoopbackTunnelEndpoint {
public:
    LoopbackTunnelEndpoint(const std::shared_ptr<LogComponent>& log, PeerConnectionsServer& server)
        : opener_(server), listener_(log, opener_) {}

    bool Listen(const std::string& peerId, const std::string& label) { return listener_.Listen(peerId, label); }
    rtc::SocketAddress LocalAddress() const { return listener_.LocalAddress(); }

private:
    ServerTunnelOpener opener_;
    SocketToTunnel listener_;
};

}  // namespace vopa
