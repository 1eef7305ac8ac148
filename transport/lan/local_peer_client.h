#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/logging/log_component.h"
#include "base/signals/signal.h"
#include "connect/connect_peer_bridge.h"
#include "proto/connect/local_peer.pb.h"

struct evbuffer;
struct evbuffer_cb_info;

namespace vopa {

// The signalling side of a direct LAN session: speaks the LAN hello with the
// host over the TLS stream's buffers and carries the peer signals both ways.
class LocalPeerClient : public ConnectPeerBridge {
public:
    explicit LocalPeerClient(const std::shared_ptr<LogComponent>& parentLog);
    LocalPeerClient(const LocalPeerClient&) = delete;
    LocalPeerClient& operator=(const LocalPeerClient&) = delete;
    ~LocalPeerClient() override;

    // There is one peer on the stream: the peer id and the flag are ignored.
    void SendPeerSignal(const std::string& peerId, const std::string& connectionId, const std::string& data,
                        const std::string& authCode, bool authFlag) override;
    BridgeInfo GetBridgeInfo(const std::string& peerId) const override;

    void SendClientHello();
    void SendPing();
    // The TLS layer's plaintext buffers; borrowed.
    void SetStreams(evbuffer* input, evbuffer* output);

    // Every hello the host sends.
    signals::signal<void(const connect::ConnectLocalServerHelloMesg&)> ServerHelloReceived;
    // The host sent a frame above the bound or a corrupt length: the link is lost.
    signals::signal<void()> StreamRefused;

private:
    static void OnInputReadable(evbuffer* buffer, const evbuffer_cb_info* info, void* self);

    void Send(const connect::ConnectLocalClientMesg& message);
    void HandleServerMessage(const connect::ConnectLocalServerMesg& message);

    const std::shared_ptr<LogComponent> log_;
    evbuffer* input_ = nullptr;
    evbuffer* output_ = nullptr;
    std::optional<connect::ConnectLocalServerHelloMesg> serverHello_;
};

}  // namespace vopa
