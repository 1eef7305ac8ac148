#pragma once

#include <memory>
#include <string>

#include "peer/server/peer_connections_server.h"
#include "transport/tunnel/tunnel_opener.h"

namespace vopa {

// The peer-connection server as the tunnel opener of a loopback endpoint.
class ServerTunnelOpener : public TunnelOpener {
public:
    // The server outlives the opener.
    explicit ServerTunnelOpener(PeerConnectionsServer& server) : server_(server) {}

    rtc::scoped_refptr<ConnectStreamInterface> CreateTunnel(const std::shared_ptr<LogComponent>& log,
                                                             const std::string& peerId, const std::string& label,
                                                             bool useRtcV2, const std::string& authCode,
                                                             const TimeVal& connectTimeout) override {
        return server_.CreateTunnel(log, peerId, label, useRtcV2, authCode, connectTimeout);
    }

private:
    PeerConnectionsServer& server_;
};

}  // namespace vopa
