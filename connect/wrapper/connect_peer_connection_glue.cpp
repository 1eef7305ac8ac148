#include "connect/wrapper/connect_peer_connection_glue.h"

#include "peer/server/peer_connections_server.h"
#include "rtc_base/thread.h"

namespace vopa {

ConnectPeerConnectionGlue::~ConnectPeerConnectionGlue() {
    // The server's signals stop reaching the Connect client at once.
    signalConnections_.DisconnectAll(true);
    disconnect_all();
    std::lock_guard lock(messageTarget_->mutex);
    messageTarget_->server = nullptr;
}

void ConnectPeerConnectionGlue::Use(ConnectInterface* connect, PeerConnectionsServer* server) {
    disconnect_all();
    connect_ = connect;
    server_ = server;
    {
        std::lock_guard lock(messageTarget_->mutex);
        messageTarget_->server = server;
    }
    server_->SetThread(connect_->GetSignalingThread());
    server_->SetIceServers(connect_->GetIceServers());
    signalConnections_.ConnectSameThread(
        server_->PeerSignalToSend,
        [this](RtcPeerInterface::PeerSignalType type, const std::string& peerId, const std::string& connectionId,
               const std::string& data, const std::string& authCode) {
            // Only an offer asks the other side to check an auth code.
            const bool offer = type == RtcPeerInterface::kPeerSignalOffer;
            connect_->SendPeerSignal(peerId, connectionId, data, offer ? authCode : std::string(), offer);
        });
    connect_->SignalIceServers.connect(this, &ConnectPeerConnectionGlue::OnIceServers);
    connect_->SignalPeerMessage.connect(this, &ConnectPeerConnectionGlue::OnPeerMessage);
}

void ConnectPeerConnectionGlue::OnIceServers(const std::vector<ConnectInterface::IceServer>& servers) {
    server_->SetIceServers(servers);
}

void ConnectPeerConnectionGlue::OnPeerMessage(const ConnectInterface::PeerMesg& message) {
    // The client hands messages on from inside its socket's read event, and
    // the connections' library calls wait on the same thread's socket
    // server, which cannot be entered again from there: the server takes the
    // message on the thread's next turn. The client has applied the auth
    // code and flag already.
    connect_->GetSignalingThread()->PostTask([target = messageTarget_, message] {
        std::lock_guard lock(target->mutex);
        if (target->server) target->server->OnPeerMessage(message.peerId, message.connectionId, message.data);
    });
}

}  // namespace vopa
