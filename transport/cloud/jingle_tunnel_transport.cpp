/*
 * Runs a tunnel to one peer over a data-channel stream and turns the stream's events into
 * transport states. Connect makes an attempt token and posts CreateTunnel to the Connect client's
 * thread, which obtains the stream, wraps it in a bridge and hooks the bridge's signals. Those
 * signals return to the pump through RunForAttempt, which ties each post to the token, so results
 * of an ended attempt are dropped. DisconnectFor therefore ends the attempt before it closes the
 * tunnel. CloseTunnel leaves the bridge in place, so its buffers stay readable until CreateTunnel
 * replaces it.
 */
#include "transport/cloud/jingle_tunnel_transport.h"

#include <utility>

#include "base/logging/log.h"
#include "base/pump/message_pump.h"
#include "connect/connect_interface.h"
#include "peer/server/peer_connections_server.h"
#include "transport/lan/rtc_stream_transport.h"

JingleTunnelTransport::JingleTunnelTransport(const std::shared_ptr<vopa::LogComponent>& parentLog,
                                             vopa::ConnectInterface* connect, vopa::PeerConnectionsServer* server,
                                             std::string peerId, std::string label, std::string preConnectAuthCode,
                                             bool useRtcV2, MessagePump* pump)
    : log_(parentLog->CreateChild("net_rtc")),
      connect_(connect),
      server_(server),
      peerId_(std::move(peerId)),
      label_(std::move(label)),
      preConnectAuthCode_(std::move(preConnectAuthCode)),
      useRtcV2_(useRtcV2),
      pump_(pump),
      tunnelRunner_(connect->GetThreadRunner()) {}

// The Connect client's thread is waited for, so nothing of this transport
// runs there afterwards.
JingleTunnelTransport::~JingleTunnelTransport() {
    tunnelRunner_.Reset();
    // Ended before the tunnel closes: reports already posted capture `this` and must be dropped,
    // not run on a destroyed transport.
    EndAttempt();
    RunOnConnectThread([this] {
        connect_->SignalClose.disconnect(this);
        CloseTunnel(kTransportNoError);
        // Freed outside the lock, as a replaced bridge is: arriving data
        // takes the bridge's buffer locks first and then ours.
        std::unique_ptr<RtcStreamTransport> bridge;
        {
            const std::lock_guard lock(bridgeMutex_);
            bridge = std::move(bridge_);
        }
        bridge.reset();
    });
}

void JingleTunnelTransport::Connect() {
    VOPA_LOG_INFO(log_, "Connecting...");
    {
        const std::lock_guard lock(attemptMutex_);
        // Replacing the token also expires the weak references held by posts of an earlier
        // attempt. It has to exist before CreateTunnel is posted, because RunForAttempt drops
        // every report while there is none.
        attempt_ = std::make_shared<bool>(true);
    }
    tunnelRunner_.RunAsync([this] { CreateTunnel(); });
    NotifyEvent(0, nullptr);
}

// The lock covers only the lookup. The pointers come from the bridge, which a later CreateTunnel
// frees, so callers fetch them again after a reconnect.
void JingleTunnelTransport::GetBuffers(evbuffer** input, evbuffer** output) {
    const std::lock_guard lock(bridgeMutex_);
    *input = bridge_ ? bridge_->GetBuffers().first : nullptr;
    *output = bridge_ ? bridge_->GetBuffers().second : nullptr;
}

std::shared_ptr<vopa::RtcPeerInterface> JingleTunnelTransport::GetPeerConnection() {
    rtc::scoped_refptr<ConnectStreamInterface> stream;
    {
        // Only the stream reference is taken under the lock. The server is asked after its
        // release, and the counted reference keeps the stream alive meanwhile.
        const std::lock_guard lock(bridgeMutex_);
        if (bridge_) stream = bridge_->GetStream();
    }
    return stream ? server_->FindPeerConnection(stream) : nullptr;
}

// Posted, never inline: the signal's lock is held while it calls us, and the
// teardown that follows disconnects from it.
void JingleTunnelTransport::OnConnectClosed(int32_t reason, int32_t error) {
    RunForAttempt(
        [this, reason, error] {
            // Checked on the pump when the task runs, so an open that was handled there first wins
            // and the tunnel outlives the service connection.
            if (GetState() == kTransportConnected) return;
            VOPA_LOG_INFO(log_, "Connect closed before tunnel was established: reason:{} error:{}", reason, error);
            DisconnectFor(kConnectClosedError);
        },
        false);
}

void JingleTunnelTransport::CreateTunnel() {
    // A repeated Connect would otherwise hook the signal twice and handle one close two times.
    connect_->SignalClose.disconnect(this);
    connect_->SignalClose.connect(this, &JingleTunnelTransport::OnConnectClosed);
    VOPA_LOG_INFO(log_, "Creating tunnel: peerid:{} {}", peerId_, useRtcV2_ ? "rtcv2" : "rtcv1");
    // A Connect without a Disconnect before it may still have an open stream. It is closed here
    // without a state report.
    CloseTunnel(kTransportNoError);
    rtc::scoped_refptr<ConnectStreamInterface> stream =
        server_->CreateTunnel(log_, peerId_, label_, useRtcV2_, preConnectAuthCode_, connectTimeout_);
    if (!stream) {
        VOPA_LOG_ERROR(log_, "Could not create tunnel to: {}", peerId_);
        RunForAttempt(
            [this] {
                // Listeners see the attempt begin before it fails: state 2 with error 0, then
                // state 0 with error 50002.
                SetState(kTransportConnecting, kTransportNoError);
                SetState(kTransportDisconnected, kNoTunnelError);
            },
            true);
        return;
    }
    const std::shared_ptr<vopa::RtcPeerInterface> connection = server_->FindPeerConnection(stream);
    const std::string connectionId = connection ? connection->GetConnectionId() : std::string();
    // Authorised only with an auth code, while CloseTunnel withdraws the pair in either case.
    if (!preConnectAuthCode_.empty()) connect_->AddAuthorizedConnection(peerId_, connectionId);

    auto bridge = std::make_unique<RtcStreamTransport>(std::move(stream), connect_->GetThreadRunner());
    // Both arrive inside the stream's event signal, so the work is posted.
    bridgeConnections_.ConnectSameThread(bridge->opened, [this] {
        RunForAttempt(
            [this] {
                SetState(kTransportConnected, kTransportNoError);
                connect_->SignalClose.disconnect(this);
            },
            false);
    });
    bridgeConnections_.ConnectSameThread(
        bridge->closed, [this](int error) { RunForAttempt([this, error] { DisconnectFor(error); }, false); });
    std::unique_ptr<RtcStreamTransport> previous;
    {
        const std::lock_guard lock(bridgeMutex_);
        previous = std::exchange(bridge_, std::move(bridge));
        connectionId_ = connectionId;
    }
    previous.reset();
    // Reported after the bridge is stored, so a handler that reacts by asking for the buffers gets
    // the new pair.
    RunForAttempt([this] { SetState(kTransportConnecting, kTransportNoError); }, true);
}

void JingleTunnelTransport::DisconnectFor(int32_t reason) {
    tunnelRunner_.Reset();
    EndAttempt();
    bool hadStream = false;
    // The call waits for the task, so the local flag may be captured by reference. Without a
    // stream no state is reported, which keeps a Disconnect before the first tunnel silent.
    RunOnConnectThread([this, reason, &hadStream] { hadStream = CloseTunnel(reason); });
    if (hadStream) SetState(kTransportDisconnected, reason);
}

bool JingleTunnelTransport::CloseTunnel(int32_t reason) {
    const std::lock_guard lock(bridgeMutex_);
    connect_->RemoveAuthorizedConnection(peerId_, connectionId_);
    if (!bridge_ || !bridge_->GetStream()) return false;
    VOPA_LOG_INFO(log_, "Disconnecting: {}", reason);
    // Cut before Close, so that closing the stream from this side does not come back as a `closed`
    // report.
    bridgeConnections_.DisconnectAll(false);
    VOPA_LOG_INFO(log_, "Closing stream");
    bridge_->Close();
    return true;
}

void JingleTunnelTransport::RunForAttempt(std::function<void()> task, bool allowInline) {
    std::weak_ptr<bool> attempt;
    {
        const std::lock_guard lock(attemptMutex_);
        if (!attempt_) return;
        // A weak reference, so a queued task does not itself keep the attempt alive.
        attempt = attempt_;
    }
    if (allowInline && pump_->IsCurrentThread()) {
        task();
    } else {
        pump_->RunAsyncTracked(std::move(task), std::move(attempt));
    }
}

void JingleTunnelTransport::EndAttempt() {
    const std::lock_guard lock(attemptMutex_);
    attempt_.reset();
}

void JingleTunnelTransport::RunOnConnectThread(const std::function<void()>& task) {
    vopa::ThreadRunner* runner = connect_->GetThreadRunner();
    if (runner->IsCurrentThread()) {
        task();
    } else {
        runner->RunSync(task);
    }
}
