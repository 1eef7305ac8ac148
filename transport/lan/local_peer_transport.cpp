/*
 * Sets up a direct LAN session by sending a hello over the lower stream and then building a
 * peer-connection tunnel whose RTC version depends on the host's reply. If no reply comes in time,
 * an rtcv1 tunnel is built instead. The server makes the tunnel's stream, and a bridge turns it
 * into the buffers that callers use, while the bridge's opened and closed signals set the
 * transport state. Peer signals pass between the server and the host by way of the client.
 */
#include "transport/lan/local_peer_transport.h"

#include <utility>

#include "base/logging/log.h"

namespace vopa {
namespace {

const TimeVal kHelloWait = TimeVal::FromMilliseconds(2000);
const TimeVal kPingInterval = TimeVal::FromMilliseconds(15000);
// Passed to the server with each tunnel request; the peer connection sees it as 30 seconds.
const TimeVal kTunnelConnectTimeout = TimeVal::FromMilliseconds(30000);

}  // namespace

LocalPeerTransport::LocalPeerTransport(const std::shared_ptr<LogComponent>& parentLog,
                                       std::unique_ptr<LocalTunnelServer> server,
                                       std::unique_ptr<LocalPeerClient> client, std::string label, ThreadRunner* pump,
                                       TimedTaskQueue::Clock clock)
    : log_(parentLog->CreateChild("net_lpt")),
      server_(std::move(server)),
      label_(std::move(label)),
      client_(std::move(client)),
      pump_(pump),
      pingTimer_(std::move(clock)),
      helloRunner_(pump),
      connections_("lpt", pump),
      bridgeConnections_("lptr", pump) {
    // The server's signal names no peer, so the one fixed peer id is filled in here and, for the
    // way back, below.
    connections_.ConnectSameThread(server_->PeerSignalOut, [this](const std::string& connectionId,
                                                                  const std::string& data, const std::string& authCode) {
        client_->SendPeerSignal(kPeerId, connectionId, data, authCode, false);
    });
    connections_.ConnectSameThread(client_->PeerMessageReceived, [this](const ConnectInterface::PeerMesg& message) {
        server_->OnPeerMessage(kPeerId, message.connectionId, message.data);
    });
    connections_.ConnectAsync(client_->ServerHelloReceived,
                              [this](const connect::ConnectLocalServerHelloMesg& hello) { OnServerHello(hello); });
    connections_.ConnectAsync(client_->StreamRefused, [this] {
        VOPA_LOG_ERROR(log_, "Peer stream refused, disconnecting");
        // Both timers stop before the state changes, so a pending hello time-out cannot build a
        // tunnel on a refused stream.
        pingTimer_.Stop();
        helloRunner_.Reset();
        CloseBridge();
        SetState(kTransportDisconnected, kStreamRefusedError);
    });
    pingTimer_.Init(pump_, kPingInterval, [this] { OnPing(); });
}

LocalPeerTransport::~LocalPeerTransport() {
    // The handlers capture this, so they are cut before anything they use goes away. The bridge
    // then goes before the server that made its stream.
    bridgeConnections_.DisconnectAll(false);
    connections_.DisconnectAll(false);
    helloRunner_.Reset();
    pingTimer_.Stop();
    bridge_.reset();
    client_.reset();
    server_.reset();
}

void LocalPeerTransport::Connect() {
    VOPA_LOG_INFO(log_, "Connecting...");
    SetState(kTransportConnecting, kTransportNoError);
    client_->SendClientHello();
    helloRunner_.RunAsync([this] { OnHelloTimeout(); }, kHelloWait);
    // Ticks count from here and not from the opening of the tunnel: one that opens after 10
    // seconds sees its first ping 5 seconds later. OnPing skips the ticks before that.
    pingTimer_.Start(kPingInterval);
}

void LocalPeerTransport::Disconnect() {
    pingTimer_.Stop();
    // A hello time-out left pending would build a tunnel after the disconnect.
    helloRunner_.Reset();
    // The bridge object stays until the next tunnel replaces it, so GetBuffers still returns its
    // buffers after a disconnect.
    CloseBridge();
    SetState(kTransportDisconnected, kTransportNoError);
}

// Both are null until a tunnel has been made. The bridge owns the buffers, so the pointers die
// when CreateTunnel replaces it.
void LocalPeerTransport::GetBuffers(evbuffer** input, evbuffer** output) {
    *input = bridge_ ? bridge_->GetBuffers().first : nullptr;
    *output = bridge_ ? bridge_->GetBuffers().second : nullptr;
}

std::shared_ptr<RtcPeerInterface> LocalPeerTransport::GetPeerConnection() {
    if (!bridge_) return nullptr;
    return server_->FindPeerConnection(bridge_->GetStream().get());
}

void LocalPeerTransport::OnHelloTimeout() {
    VOPA_LOG_INFO(log_, "Timeout waiting for server, using rtc1");
    CreateTunnel(false);
}

void LocalPeerTransport::OnServerHello(const connect::ConnectLocalServerHelloMesg& hello) {
    // Without this, a hello at 500 ms would get its tunnel, and the time-out at 2000 ms would
    // replace it with an rtcv1 one.
    helloRunner_.Reset();
    VOPA_LOG_INFO(log_, "Received server hello. Server suports rtcv2: {}", hello.supports_rtcv2());
    // A repeated hello must not tear down a session that is already up.
    if (GetState() == kTransportConnected) return;
    // While still connecting, a late hello replaces the fallback tunnel with one of the version
    // the host supports.
    CreateTunnel(hello.supports_rtcv2());
}

void LocalPeerTransport::CreateTunnel(bool useRtcv2) {
    VOPA_LOG_INFO(log_, "Creating tunnel via: {}", useRtcv2 ? "rtcv2" : "rtcv1");
    CloseBridge();
    bridge_.reset();
    rtc::scoped_refptr<ConnectStreamInterface> stream =
        server_->CreateTunnel(kPeerId, label_, useRtcv2, kTunnelConnectTimeout, log_);
    // The bridge is already gone here, so GetBuffers gives nulls along with the error state.
    if (!stream) {
        VOPA_LOG_ERROR(log_, "Could not create tunnel");
        SetState(kTransportDisconnected, kTunnelFailedError);
        return;
    }
    bridge_ = std::make_unique<RtcStreamTransport>(std::move(stream), pump_);
    // A tunnel that exists but has not opened leaves the state at connecting.
    bridgeConnections_.ConnectAsync(bridge_->opened, [this] { SetState(kTransportConnected, kTransportNoError); });
    bridgeConnections_.ConnectAsync(bridge_->closed, [this](int error) { SetState(kTransportDisconnected, error); });
}

void LocalPeerTransport::CloseBridge() {
    // Cutting the handlers first keeps a deliberate close from being reported as a disconnect,
    // which would otherwise hit the state while a new tunnel is being made. A second call does no
    // harm, as the bridge closes once.
    bridgeConnections_.DisconnectAll(false);
    if (bridge_) bridge_->Close();
}

void LocalPeerTransport::OnPing() {
    if (client_ && GetState() == kTransportConnected) client_->SendPing();
}

}  // namespace vopa
