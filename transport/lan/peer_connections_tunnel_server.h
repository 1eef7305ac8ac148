#pragma once

#include <memory>
#include <string>

#include "base/signals/signal_connections.h"
#include "peer/server/peer_connections_server.h"
#include "transport/lan/local_tunnel_server.h"

namespace vopa {

// The LAN transport's tunnel server over a peer-connection server of its own,
// which must already be bound to the session pump's thread.
class PeerConnectionsTunnelServer : public LocalTunnelServer {
public:
    explicit PeerConnectionsTunnelServer(std::unique_ptr<PeerConnectionsServer> server);
    PeerConnectionsTunnelServer(const PeerConnectionsTunnelServer&) = delete;
    PeerConnectionsTunnelServer& operator=(const PeerConnectionsTunnelServer&) = delete;
    ~PeerConnectionsTunnelServer() override;

    // With an empty auth code.
    rtc::scoped_refptr<ConnectStreamInterface> CreateTunnel(const std::string& peerId, const std::string& label,
                                                            bool useRtcv2, const TimeVal& connectTimeout,
                                                            const std::shared_ptr<LogComponent>& log) override;
    void OnPeerMessage(const std::string& peerId, const std::string& connectionId, const std::string& data) override;
    std::shared_ptr<RtcPeerInterface> FindPeerConnection(ConnectStreamInterface* stream) override;

    PeerConnectionsServer& server() { return *server_; }

private:
    const std::unique_ptr<PeerConnectionsServer> server_;
    // Last, so that the server's signals stop reaching here before it goes.
    SignalConnections connections_{"lpts", nullptr};
};

}  // namespace vopa
