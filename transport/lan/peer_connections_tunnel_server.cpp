/*
 * Adapts a full peer-connection server to the small interface the LAN transport uses, forwarding
 * calls down and outgoing peer signals up.
 */
#include "transport/lan/peer_connections_tunnel_server.h"

#include <utility>

namespace vopa {

PeerConnectionsTunnelServer::PeerConnectionsTunnelServer(std::unique_ptr<PeerConnectionsServer> server)
    : server_(std::move(server)) {
    // The signal type and peer id are dropped on the way: the transport has a single peer and
    // sends on just the connection id, data and auth code.
    connections_.ConnectSameThread(
        server_->PeerSignalToSend,
        [this](RtcPeerInterface::PeerSignalType, const std::string& /*peerId*/, const std::string& connectionId,
               const std::string& data, const std::string& authCode) { PeerSignalOut(connectionId, data, authCode); });
}

PeerConnectionsTunnelServer::~PeerConnectionsTunnelServer() = default;

rtc::scoped_refptr<ConnectStreamInterface> PeerConnectionsTunnelServer::CreateTunnel(
    const std::string& peerId, const std::string& label, bool useRtcv2, const TimeVal& connectTimeout,
    const std::shared_ptr<LogComponent>& log) {
    // The empty string is the auth code, since the interface has no parameter for one.
    return server_->CreateTunnel(log, peerId, label, useRtcv2, "", connectTimeout);
}

void PeerConnectionsTunnelServer::OnPeerMessage(const std::string& peerId, const std::string& connectionId,
                                                const std::string& data) {
    server_->OnPeerMessage(peerId, connectionId, data);
}

std::shared_ptr<RtcPeerInterface> PeerConnectionsTunnelServer::FindPeerConnection(ConnectStreamInterface* stream) {
    // The raw pointer is wrapped in a counted reference for the lookup; the caller keeps its own.
    return server_->FindPeerConnection(rtc::scoped_refptr<ConnectStreamInterface>(stream));
}

}  // namespace vopa
