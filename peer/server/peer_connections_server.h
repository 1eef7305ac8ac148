#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/logging/log_component.h"
#include "base/rtc/rtc_thread_runner.h"
#include "base/signals/signal.h"
#include "base/signals/signal_connections.h"
#include "base/time/time_val.h"
#include "connect/connect_interface.h"
#include "peer/connect_stream_interface.h"
#include "peer/rtc_ice_server.h"
#include "peer/rtc_peer_interface.h"
#include "peer/server/incoming_tunnel_target.h"
#include "peer/server/proxy_enabled_port_allocator_factory.h"
#include "peer/xrtc/object.h"
#include "rtc_base/proxy_info.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace vopa {

class PeerConnectionsServer;
class StatsHttpPublisher;

// Declared for owners that want to hear of a tunnel that could not be made;
// nothing raises it yet.
struct TunnelFailureInfo {
    std::string peerId;
    std::string connectionId;
    std::string label;
};

// Creates and owns the peer connections of one side and routes the peer
// signals between them and the signalling channel. It has no thread of its
// own: its work runs on the thread bound with SetThread, and so do its
// connections.
class PeerConnectionsServer : public sigslot::has_slots<> {
public:
    // What one new connection is made with, besides the server's settings.
    struct ConnectionRequest {
        std::shared_ptr<LogComponent> log;
        std::string connectionId;
        std::string authCode;
        bool useRtcV2 = true;
        int32_t iceTransportsMode = 3;
    };
    // Makes and sets up one connection on the server's thread from the
    // request and the server's public settings; null when the back-end
    // cannot make one.
    using ConnectionMaker =
        std::function<std::shared_ptr<RtcPeerInterface>(const PeerConnectionsServer&, const ConnectionRequest&)>;
    // Makes the port-allocator factory of each "rtcv1" connection.
    using AllocatorFactoryMaker = std::function<rtc::scoped_refptr<ProxyEnabledPortAllocatorFactory>()>;

    static constexpr int32_t kDefaultMinPort = 35385;
    static constexpr int32_t kDefaultMaxPort = 45385;
    static constexpr size_t kConnectionIdLength = 8;

    // The maker of connections on the real back-ends: "rtcv2" on the xrtc
    // engine, "rtcv1" on the linked WebRTC with allocator factories from
    // `allocators` (the system's networks when empty).
    static ConnectionMaker RealBackEnds(AllocatorFactoryMaker allocators = {});

    // Makes connections on the real back-ends.
    PeerConnectionsServer(const std::shared_ptr<LogComponent>& parentLog, bool acceptIncoming);
    PeerConnectionsServer(const std::shared_ptr<LogComponent>& parentLog, bool acceptIncoming, ConnectionMaker maker);
    PeerConnectionsServer(const PeerConnectionsServer&) = delete;
    PeerConnectionsServer& operator=(const PeerConnectionsServer&) = delete;
    ~PeerConnectionsServer() override;

    // Binds the server's work to `thread`; before the first CreateTunnel.
    void SetThread(rtc::Thread* thread) { runner_.SetThread(thread); }
    rtc::Thread* thread() const { return runner_.thread(); }
    // The local servers that the first tunnel a peer opens is relayed to;
    // none (the default) closes it. On the server's thread.
    void SetTunnelTarget(std::unique_ptr<IncomingTunnelTarget> target) { tunnelTarget_ = std::move(target); }

    // A new connection to `peerId` and its data-channel stream labelled
    // `label`; waits while the server's thread makes them. Empty when the
    // connection or its stream could not be made. A zero time-out keeps the
    // connection's own.
    rtc::scoped_refptr<ConnectStreamInterface> CreateTunnel(const std::shared_ptr<LogComponent>& log,
                                                            const std::string& peerId, const std::string& label,
                                                            bool useRtcV2, const std::string& authCode,
                                                            const TimeVal& connectTimeout);
    // Routes one received peer signal; on the server's thread.
    void OnPeerMessage(const std::string& peerId, const std::string& connectionId, const std::string& data);
    // For connections made from now on; on the server's thread.
    void SetIceServers(const std::vector<ConnectInterface::IceServer>& servers);
    // The connection whose data channel `stream` is; any thread.
    std::shared_ptr<RtcPeerInterface> FindPeerConnection(const rtc::scoped_refptr<ConnectStreamInterface>& stream);

    const std::shared_ptr<LogComponent>& log() const { return log_; }
    const std::vector<RtcIceServer>& iceServers() const { return iceServers_; }
    size_t ConnectionCount() const;
    // The latest statistics of each connection, served on 127.0.0.1; only
    // when the "pc_stats" log component is at debug level or lower.
    StatsHttpPublisher* statsPublisher() const { return statsPublisher_.get(); }

    // Settings the owner assigns before asking for tunnels; every new
    // connection reads them.
    rtc::ProxyInfo proxy;
    int32_t minPort = kDefaultMinPort;
    int32_t maxPort = kDefaultMaxPort;
    std::string identityCertificate;  // DER
    std::string identityKey;
    std::optional<std::vector<std::pair<int32_t, int32_t>>> audioDecoderCodecs;

    // type, peer id, connection id, data, auth code
    signals::signal<void(RtcPeerInterface::PeerSignalType, const std::string&, const std::string&,
                         const std::string&, const std::string&)>
        PeerSignalToSend;
    signals::signal<void(const RtcIceCandidate& candidate, bool remote, bool& allow)> IceCandidateEvent;
    sigslot::signal0<> SignalConnectionsChanged;
    sigslot::signal3<PeerConnectionsServer*, const TunnelFailureInfo&, bool&> SignalTunnelFailure;
    signals::signal<void(std::shared_ptr<RtcPeerInterface> connection, rtc::scoped_refptr<ConnectStreamInterface> stream,
                         const std::string& label)>
        IncomingTunnel;

private:
    rtc::scoped_refptr<ConnectStreamInterface> MakeTunnel(const std::shared_ptr<LogComponent>& log,
                                                          const std::string& peerId, const std::string& label,
                                                          bool useRtcV2, const std::string& authCode,
                                                          const TimeVal& connectTimeout);
    std::shared_ptr<RtcPeerInterface> CreatePeerConnection(ConnectionRequest request);
    void RegisterOn(const std::shared_ptr<RtcPeerInterface>& connection);
    void RemoveConnection(const std::shared_ptr<RtcPeerInterface>& connection);
    void OnStreamEvent(rtc::StreamInterface* stream, int events, int error);
    void OnIncomingTunnel(const std::shared_ptr<RtcPeerInterface>& connection,
                          rtc::scoped_refptr<ConnectStreamInterface> stream, const std::string& label);

    const std::shared_ptr<LogComponent> log_;
    const ConnectionMaker maker_;
    const bool acceptIncoming_;
    const int32_t iceTransportsMode_ = 3;
    RtcThreadRunner runner_;
    std::unique_ptr<IncomingTunnelTarget> tunnelTarget_;
    std::unique_ptr<StatsHttpPublisher> statsPublisher_;
    mutable std::mutex connectionsLock_;
    std::map<std::string, std::shared_ptr<RtcPeerInterface>> connections_;
    std::vector<RtcIceServer> iceServers_;
    // Last, so that their registrations end before anything they reach goes.
    SignalConnections signalConnections_{"unknown", nullptr};
    SignalConnections incomingTunnelConnections_{"unknown", nullptr};
};

// A fresh connection id: kConnectionIdLength lower-case letters and digits.
std::string MakePeerConnectionId();

// The library's audio decoders; besides stereo Opus they offer the given
// (codec, maximum average bitrate) pairs, when there are any.
xrtc::Object<XRTC_VopaAudioDecoderFactoryOpaque> MakeAudioDecoderFactory(
    const std::optional<std::vector<std::pair<int32_t, int32_t>>>& codecs);

// Read one length-delimited PeerConnectionMesg. GetOfferFlag: whether it is
// an offer, with the sender's rtcv2 flag; IsPeerCloseMessage: whether it
// closes the connection.
bool GetOfferFlag(const std::string& data, bool& useRtcV2);
bool IsPeerCloseMessage(const std::string& data);

}  // namespace vopa
