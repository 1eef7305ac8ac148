#include "transport/lan/local_peer_client.h"

#include <event2/buffer.h>

#include "base/logging/log.h"
#include "transport/ev_buffer_byte_stream.h"
#include "transport/lan/local_peer_frames.h"

namespace vopa {

LocalPeerClient::LocalPeerClient(const std::shared_ptr<LogComponent>& parentLog) : log_(parentLog->CreateChild("lpc")) {}

LocalPeerClient::~LocalPeerClient() { SetStreams(nullptr, nullptr); }

void LocalPeerClient::SendPeerSignal(const std::string& /*peerId*/, const std::string& connectionId,
                                     const std::string& data, const std::string& authCode, bool /*authFlag*/) {
    VOPA_LOG_DEBUG(log_, "Sending message to peer");
    if (!output_) {
        VOPA_LOG_ERROR(log_, "Can not send message to peer because output stream does not exist");
        return;
    }
    Send(local_peer::PeerSignal(connectionId, data, authCode, serverHello_.has_value()));
}

ConnectPeerBridge::BridgeInfo LocalPeerClient::GetBridgeInfo(const std::string& /*peerId*/) const { return {}; }

void LocalPeerClient::SendClientHello() {
    VOPA_LOG_DEBUG(log_, "Sending client hello to peer");
    if (!output_) {
        VOPA_LOG_ERROR(log_, "Can not send message to peer because output stream does not exist");
        return;
    }
    Send(local_peer::ClientHello());
}

void LocalPeerClient::SendPing() {
    VOPA_LOG_DEBUG(log_, "Sending ping");
    if (output_) Send(local_peer::Ping());
}

void LocalPeerClient::SetStreams(evbuffer* input, evbuffer* output) {
    if (input_) evbuffer_remove_cb(input_, &LocalPeerClient::OnInputReadable, this);
    input_ = input;
    output_ = output;
    if (input_) evbuffer_add_cb(input_, &LocalPeerClient::OnInputReadable, this);
}

void LocalPeerClient::Send(const connect::ConnectLocalClientMesg& message) {
    const std::optional<std::string> frame = local_peer::Frame(message);
    EvBufferByteStream out(output_);
    if (!frame || !out.Write(frame->data(), frame->size())) VOPA_LOG_ERROR(log_, "Could not write to output stream");
}

void LocalPeerClient::OnInputReadable(evbuffer* buffer, const evbuffer_cb_info* info, void* self) {
    if (info->n_added == 0) return;
    auto* client = static_cast<LocalPeerClient*>(self);
    EvBufferByteStream in(buffer);
    const local_peer::ReadEnd end = local_peer::ReadServerMessages(
        client->log_, in, [client](const connect::ConnectLocalServerMesg& message) { client->HandleServerMessage(message); });
    if (end == local_peer::ReadEnd::Refused) client->StreamRefused();
}

void LocalPeerClient::HandleServerMessage(const connect::ConnectLocalServerMesg& message) {
    if (message.has_server_hello()) {
        if (!serverHello_) serverHello_.emplace();
        serverHello_->MergeFrom(message.server_hello());
        ServerHelloReceived(*serverHello_);
    }
    if (message.has_peer_signal()) {
        VOPA_LOG_DEBUG(log_, "Got signal from server peer");
        ConnectInterface::PeerMesg received;
        received.connectionId = message.peer_signal().connection_id();
        received.data = message.peer_signal().data();
        PeerMessageReceived(received);
    }
}

}  // namespace vopa
