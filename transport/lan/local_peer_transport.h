#pragma once

#include <memory>
#include <string>

#include "base/logging/log_component.h"
#include "base/signals/signal_connections.h"
#include "base/task/repeating_timer.h"
#include "base/task/tracked_runner.h"
#include "transport/lan/local_peer_client.h"
#include "transport/lan/local_tunnel_server.h"
#include "transport/lan/rtc_stream_transport.h"
#include "transport/transport_base.h"

namespace vopa {

// The top of a direct chain: uses the TLS stream below only for the LAN hello
// and the peer signals, and carries the session's bytes over a peer
// connection to "directpeer". Everything runs on the session pump.
class LocalPeerTransport : public TransportBase {
public:
    static constexpr char kPeerId[] = "directpeer";
    // The host sent a frame above the bound or a corrupt length.
    static constexpr int32_t kStreamRefusedError = 1;
    // The server made no tunnel stream.
    static constexpr int32_t kTunnelFailedError = 2;

    LocalPeerTransport(const std::shared_ptr<LogComponent>& parentLog, std::unique_ptr<LocalTunnelServer> server,
                       std::unique_ptr<LocalPeerClient> client, std::string label, ThreadRunner* pump,
                       TimedTaskQueue::Clock clock = &TimeVal::Now);
    LocalPeerTransport(const LocalPeerTransport&) = delete;
    LocalPeerTransport& operator=(const LocalPeerTransport&) = delete;
    ~LocalPeerTransport() override;

    void Connect() override;
    void Disconnect() override;
    void GetBuffers(evbuffer** input, evbuffer** output) override;
    int GetTypeId() override { return kLocalPeerTransportId; }
    void SetLowerBuffers(evbuffer* input, evbuffer* output) override { client_->SetStreams(input, output); }
    std::shared_ptr<RtcPeerInterface> GetPeerConnection() override;

private:
    void CreateTunnel(bool useRtcv2);
    void CloseBridge();
    void OnServerHello(const connect::ConnectLocalServerHelloMesg& hello);
    void OnHelloTimeout();
    void OnPing();

    const std::shared_ptr<LogComponent> log_;
    std::unique_ptr<LocalTunnelServer> server_;
    const std::string label_;
    std::unique_ptr<LocalPeerClient> client_;
    std::unique_ptr<RtcStreamTransport> bridge_;
    ThreadRunner* const pump_;
    RepeatingTimer pingTimer_;
    TrackedRunner helloRunner_;
    SignalConnections connections_;
    SignalConnections bridgeConnections_;
};

}  // namespace vopa
