/*
 * Finds the local server for a tunnel label, opens a stream socket to it and joins the two in a
 * relay. FindTargetServer only looks the server up; Start uses the one it is given. Relays are
 * held in relays_, and when one closes it comes back here, where a listener may ask for a fresh
 * socket to the same server.
 */
#include "transport/tunnel/tunnel_to_socket.h"

#include <sys/socket.h>

#include <utility>

#include "base/logging/log.h"
#include "rtc_base/socket_address.h"
#include "rtc_base/socket_server.h"
#include "platform/rtc/socket_stream.h"
#include "rtc_base/thread.h"
#include "transport/tunnel/tunnel_socket_options.h"

namespace vopa {

TunnelToSocket::TunnelToSocket(std::shared_ptr<LogComponent> log, std::vector<ConnectServerInfo> servers)
    : log_(std::move(log)), servers_(std::move(servers)) {}

TunnelToSocket::~TunnelToSocket() = default;

std::optional<ConnectServerInfo> TunnelToSocket::FindTargetServer(const std::string& label) const {
    // With servers "a" and "b", "tunnel" gives "a" and "b" gives "b". When the list is empty,
    // "tunnel" reaches the end and gives nullopt.
    if (label == "tunnel" && !servers_.empty()) return servers_.front();
    for (const ConnectServerInfo& server : servers_) {
        if (server.serverId == label) return server;
    }
    return std::nullopt;
}

std::unique_ptr<rtc::Socket> TunnelToSocket::CreateSocket(const ConnectServerInfo& server) {
    const rtc::SocketAddress address(server.address, static_cast<int>(server.port));
    VOPA_LOG_INFO(log_, "Creating tunnel socket to {}", address.ToString());
    std::unique_ptr<rtc::Socket> socket(
        rtc::Thread::Current()->socketserver()->CreateSocket(address.family(), SOCK_STREAM));
    if (!socket) {
        // An address that is not an IP address has no family to make one of.
        VOPA_LOG_ERROR(log_, "Could not create a socket to {}: {}", address.ToString(), std::strerror(errno));
        return nullptr;
    }
    // Options go on before Connect so that they already hold while the connection is made.
    SetTunnelSocketOptions(log_, *socket);
    // A failed connection shows up as the socket stream's close event.
    if (socket->Connect(address) != 0) VOPA_LOG_ERROR(log_, "Connect failed with: {}", socket->GetError());
    // Returned even when Connect failed, so null means only that no socket could be made.
    return socket;
}

void TunnelToSocket::Start(const std::string& sessionId, std::unique_ptr<rtc::StreamInterface> tunnel,
                           const ConnectServerInfo& server) {
    std::unique_ptr<rtc::Socket> socket = CreateSocket(server);
    if (!socket) {
        // No relay takes over the tunnel on this path, so it is closed here before it is
        // destroyed.
        tunnel->Close();
        return;
    }
    auto local = std::make_unique<platform::SocketStream>(std::move(socket));
    TunnelRelay* relay = relays_.Add(TunnelRelay::Create(
        log_->CreateChild("rtc.tun.relay", {{"sessid", sessionId}}), std::move(tunnel), std::move(local)));
    // OnRelayClosed reads the server back from the relay, so it is set before that slot is
    // connected.
    relay->SetServer(server);
    relay->SignalClosed.connect(this, &TunnelToSocket::OnRelayClosed);
}

void TunnelToSocket::OnRelayClosed(TunnelRelay* relay, int error) {
    // Listeners get this flag by reference; with none connected it stays false and no new socket
    // is made.
    bool retry = false;
    SignalRetry(relay->server(), relay->retryCount(), error, retry);
    if (!retry) return;
    // Without a new socket the relay ends as if nobody had asked to retry.
    if (std::unique_ptr<rtc::Socket> socket = CreateSocket(relay->server())) {
        relay->ReplaceSecondStream(std::make_unique<platform::SocketStream>(std::move(socket)));
    }
}

}  // namespace vopa
