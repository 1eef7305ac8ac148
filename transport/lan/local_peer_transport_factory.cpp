/*
 * Builds a LAN transport around the caller's peer-connection server, after giving that server the
 * stored identity and the pump's thread. The identity is copied at that moment, so it must be set
 * first, and a later change does not reach servers already handed out.
 */
#include "transport/lan/local_peer_transport_factory.h"

#include <utility>

#include "transport/lan/local_peer_client.h"
#include "transport/lan/peer_connections_tunnel_server.h"

namespace vopa {

void LocalPeerTransportFactory::SetIdentity(std::string certificate, std::string key) {
    std::lock_guard lock(mutex_);
    certificate_ = std::move(certificate);
    key_ = std::move(key);
}

std::unique_ptr<LocalPeerTransport> LocalPeerTransportFactory::CreateLocalPeerTransport(
    const std::shared_ptr<LogComponent>& parentLog, std::unique_ptr<PeerConnectionsServer> server,
    const std::string& label, MessagePumpRtc* pump) {
    auto client = std::make_unique<LocalPeerClient>(parentLog);
    {
        // One lock covers both copies, so a certificate is not paired with the key of another
        // identity.
        std::lock_guard lock(mutex_);
        server->identityCertificate = certificate_;
        server->identityKey = key_;
    }
    // Must come before the wrapping below, which expects a server already bound to its thread.
    server->SetThread(pump->thread());
    return std::make_unique<LocalPeerTransport>(
        parentLog, std::make_unique<PeerConnectionsTunnelServer>(std::move(server)), std::move(client), label, pump);
}

LocalPeerTransportFactory& GetLocalPeerTransportFactory() {
    static LocalPeerTransportFactory factory;
    return factory;
}

}  // namespace vopa
