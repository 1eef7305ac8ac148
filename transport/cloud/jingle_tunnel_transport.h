#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/signals/signal_connections.h"
#include "base/task/tracked_runner.h"
#include "base/time/time_val.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "transport/transport_base.h"

class MessagePump;
class RtcStreamTransport;

namespace vopa {
class ConnectInterface;
class LogComponent;
class PeerConnectionsServer;
}  // namespace vopa

// The top of a cloud chain: a tunnel to the computer through the Connect
// wrapper's peer-connection server, whose data-channel stream is bridged to
// this transport's buffer pair. Connected when the stream opens.
//
// Connect, Disconnect and the state reports belong to the session pump; the
// tunnel is made, written and closed on the Connect client's thread. In a
// cloud session both are the same thread.
class JingleTunnelTransport : public TransportBase, public sigslot::has_slots<sigslot::multi_threaded_local> {
public:
    // The Connect service connection closed before the tunnel was established.
    static constexpr int32_t kConnectClosedError = 50000;
    // The server made no tunnel stream.
    static constexpr int32_t kNoTunnelError = 50002;

    JingleTunnelTransport(const std::shared_ptr<vopa::LogComponent>& parentLog, vopa::ConnectInterface* connect,
                          vopa::PeerConnectionsServer* server, std::string peerId, std::string label,
                          std::string preConnectAuthCode, bool useRtcV2, MessagePump* pump);
    // On the pump; closes the tunnel without reporting a state.
    ~JingleTunnelTransport() override;

    void Connect() override;
    void Disconnect() override { DisconnectFor(kTransportNoError); }
    // Two nulls before the first tunnel; the last tunnel's pair until the next one is made.
    void GetBuffers(evbuffer** input, evbuffer** output) override;
    int GetTypeId() override { return kJingleTunnelTransportId; }
    std::shared_ptr<vopa::RtcPeerInterface> GetPeerConnection() override;

    // The Connect client's closed signal, on its thread.
    void OnConnectClosed(int32_t reason, int32_t error);

private:
    // On the Connect client's thread.
    void CreateTunnel();
    // Closes the current tunnel, if any, and reports `reason`; on the pump.
    void DisconnectFor(int32_t reason);
    // Whether there was a stream to close; on the Connect client's thread.
    bool CloseTunnel(int32_t reason);
    // Runs `task` on the pump while the current attempt lasts: at once when
    // already there and `allowInline`, else posted.
    void RunForAttempt(std::function<void()> task, bool allowInline);
    void EndAttempt();
    void RunOnConnectThread(const std::function<void()>& task);

    const std::shared_ptr<vopa::LogComponent> log_;
    vopa::ConnectInterface* const connect_;
    vopa::PeerConnectionsServer* const server_;
    const std::string peerId_;
    const std::string label_;
    const std::string preConnectAuthCode_;
    const bool useRtcV2_;
    const vopa::TimeVal connectTimeout_{};  // zero keeps the peer connection's own
    MessagePump* const pump_;
    // Posts the tunnel's creation; used on the pump.
    vopa::TrackedRunner tunnelRunner_;
    // Lives from Connect to the end of that attempt; posts made for it are dropped once it is gone.
    std::mutex attemptMutex_;
    std::shared_ptr<bool> attempt_;
    // Replaced on the Connect client's thread; the lock covers readers elsewhere.
    mutable std::mutex bridgeMutex_;
    std::unique_ptr<RtcStreamTransport> bridge_;
    std::string connectionId_;
    vopa::SignalConnections bridgeConnections_{"net_rtc", nullptr};
};
