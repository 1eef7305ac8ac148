#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/logging/log_component.h"
#include "base/signals/signal_connections.h"
#include "base/task/tracked_runner.h"
#include "base/time/time_val.h"
#include "media/audio/pc2_audio_puller.h"
#include "peer/bridge_xrtc_data_channel_to_stream.h"
#include "peer/pc2_connection_timers.h"
#include "peer/pc2_local_media.h"
#include "peer/pc2_media_factories.h"
#include "peer/pc2_remote_video_tracks.h"
#include "peer/pc2_event_log.h"
#include "peer/pc2_stats_timer.h"
#include "peer/rtc_ice_server.h"
#include "peer/rtc_peer_interface.h"
#include "peer/xrtc/peer_connection.h"
#include "peer/xrtc/peer_connection_factory.h"
#include "peer/xrtc/session_description_observer.h"
#include "proto/connect/peer_connection.pb.h"
#include "peer/xrtc/rtc_configuration.h"
#include "rtc_base/proxy_info.h"

namespace vopa {

// The "rtcv2" back-end: one peer connection over the xrtc engine. Made and
// driven on the server's worker thread; library callbacks are posted there.
class PeerConnection2 : public RtcPeerInterface {
public:
    // `monotonicClock` is the clock of the runner that Initialize is given.
    explicit PeerConnection2(const std::shared_ptr<LogComponent>& parentLog,
                             TimedTaskQueue::Clock monotonicClock = &TimeVal::Now);
    ~PeerConnection2() override;

    // Once, right after construction. Failures are logged; the connection
    // then acts as a closed one.
    void Initialize(ThreadRunner* runner, const std::string& certificateDer, const std::string& privateKeyDer,
                    const std::vector<RtcIceServer>& iceServers, const std::string& connectionId,
                    const std::string& authCode, int32_t mode, int32_t minPort, int32_t maxPort,
                    const rtc::ProxyInfo& proxy, Pc2MediaFactories factories = {});

    void ProcessPeerMessage(const std::string& peerId, const std::string& data) override;
    rtc::scoped_refptr<ConnectStreamInterface> CreateDataChannelStreamWithConfig(
        const std::string& label, const webrtc::DataChannelInit& config) override;
    rtc::scoped_refptr<ConnectStreamInterface> CreateDataChannelStream(const std::string& label) override;
    bool OwnsStream(const rtc::scoped_refptr<ConnectStreamInterface>& stream) override;
    void SetAudioOutput(const std::shared_ptr<RDClientAudioStreamPuller>& output, const TimeVal& silenceTimeout) override;
    const std::string& GetPeerId() override { return peerId_; }
    const std::string& GetConnectionId() override { return connectionId_; }
    const std::string& GetAuthCode() override { return authCode_; }
    void ConnectToPeer(const std::string& peerId) override;
    ThreadRunner* GetThreadRunner() override { return runner_; }
    int32_t GetState() override;
    void Close(CloseReason reason) override;
    bool SuspendLocalVideo(const std::string& videoId, bool suspend) override;
    void SetConnectTimeout(const TimeVal& timeout) override { timers_.SetConnectTimeout(timeout); }
    void SetConnectedTimeout(int32_t milliseconds) override { timers_.SetConnectedTimeout(milliseconds); }
    void SetDisconnectedTimeout(int32_t milliseconds) override { timers_.SetDisconnectedTimeout(milliseconds); }
    void SetAudioBitrate(int32_t bitsPerSecond) override { audioBitrate_ = bitsPerSecond; }
    void SetBitrates(std::optional<int32_t> start, std::optional<int32_t> minimum,
                     std::optional<int32_t> maximum) override;
    // Statistics come from the connection's own timer.
    void RequestStats() override {}
    bool AddStreams(const std::string& streamLabel, const std::string& videoId,
                    std::unique_ptr<VideoSource> videoSource, const std::string& audioId,
                    const rtc::scoped_refptr<webrtc::AudioTrackInterface>& audioTrack, bool startSuspended) override;
    bool HasRtcV2Features() override { return true; }
    bool SetSendingVideoCodec(const std::string& streamId, int32_t codec) override;
    bool SetAudioCodec(const std::string& streamId, int32_t codec) override;
    int32_t GetBackendType() override { return 8; }
    VideoDecoderFactoryInterface* GetVideoDecoderFactory() override { return clientVideoDecoderFactory_; }
    FrameSignal* FindMediaTrack(const std::string& streamLabel, const std::string& trackId) override;

    const TimeVal& turnWaitDelay() const { return turnWaitDelay_; }
    const Pc2ConnectionTimers& timers() const { return timers_; }
    // The engine's connection: null before set-up, after a failed one and after Close.
    const xrtc::PeerConnection* engineConnection() const { return connection_.get(); }

private:
    void StartTurnDiscovery(const std::vector<RtcIceServer>& servers);
    void OnTurnDiscoveryDone(const std::vector<RtcIceServer>& servers);
    void EndTurnWait();
    void HandlePeerMessage(const std::string& peerId, const std::string& data);
    void RegisterCallbacks();
    // A new observer in `slot` whose completion runs `completion` on the runner.
    const xrtc::SessionDescriptionObserver& Observe(
        std::unique_ptr<xrtc::SessionDescriptionObserver>& slot,
        std::function<void(const xrtc::Error&, const xrtc::SessionDescription&)> completion);
    // From library threads.
    void Post(std::function<void()> task);
    void OnConnectionChange(int32_t state);
    void OnSignalingStateChange(int32_t state);
    void OnDataChannel(xrtc::DataChannel channel);
    void OnTrack(const xrtc::RtpTransceiver& transceiver);
    void OnRemoveTrack(const xrtc::RtpReceiver& receiver);
    void SendCloseNotice(CloseReason reason);
    // Signalling.
    void Send(PeerSignalType type, const connect::PeerConnectionMesg& message);
    void SendSessionDescription(const xrtc::SessionDescription& description);
    // The rewritten description, or null after logging why not.
    xrtc::SessionDescription MungeSessionDescription(const xrtc::SessionDescription& description);
    // A peer message for a connection whose set-up failed: nothing can answer it.
    void RefuseWithoutConnection(const std::string& peerId, const connect::PeerConnectionMesg& message);
    void HandleSessionDescription(const std::string& peerId, const connect::PeerConnectionSdpMesg& sdp, bool& ignoreRest);
    void OnNegotiationNeeded(uint32_t eventId);
    void OnCreateOffer(const xrtc::Error& error, const xrtc::SessionDescription& offer);
    void OnSetLocalOffer(const xrtc::Error& error);
    void OnSetRemoteDescription(const xrtc::Error& error);
    void OnCreateAnswer(const xrtc::Error& error, const xrtc::SessionDescription& answer);
    void OnSetLocalAnswer(const xrtc::Error& error);
    void OnIceCandidate(const xrtc::IceCandidate& candidate);
    void ProcessQueuedSendingCodecs();
    void ChangeVideoCodec(const std::string& streamId, int32_t codec);
    // False with the error logged when the library refused; nullopt when no
    // sender of the stream negotiated the codec.
    std::optional<bool> RequestSenderCodec(const std::string& kind, const std::string& streamId,
                                           const std::string& name, std::optional<int32_t> channels);
    void AddRemoteCandidate(const connect::PeerConnectionIceCandidateMesg& fields, bool queued);
    rtc::scoped_refptr<ConnectStreamInterface> AddStream(xrtc::DataChannel channel);

    const std::shared_ptr<LogComponent> log_;
    std::string peerId_;
    std::string connectionId_;
    std::string authCode_;
    ThreadRunner* runner_ = nullptr;
    // Library callbacks are re-posted to the runner while this flag lives;
    // Close drops it, and with it what is still pending.
    std::shared_ptr<bool> callbacksAlive_ = std::make_shared<bool>(true);
    const std::weak_ptr<bool> callbackTracker_ = callbacksAlive_;
    TrackedRunner turnWaitTimer_;
    Pc2ConnectionTimers timers_;
    Pc2StatsTimer statsTimer_;
    TimeVal turnWaitDelay_{1, 0};
    int32_t audioBitrate_ = 64000;
    int32_t connectionState_ = kStateNew;
    bool turnWait_ = false;
    bool signalingActive_ = false;
    bool closed_ = false;
    bool polite_ = false;
    bool makingOffer_ = false;
    bool settingRemoteAnswer_ = false;
    bool remoteDescriptionTimerStarted_ = false;
    bool applyCandidatesDirectly_ = false;
    bool negotiationPending_ = false;
    // The type of the remote description being applied.
    int32_t remoteDescriptionType_ = -1;
    std::vector<connect::PeerConnectionIceCandidateMesg> queuedCandidates_;
    std::vector<std::pair<std::string, int32_t>> queuedSendingCodecs_;
    // Set when local tracks were added: a renegotiation is about to start.
    bool expectingSignalingChange_ = false;
    std::vector<std::pair<std::string, std::string>> heldMessages_;
    std::vector<rtc::scoped_refptr<Bridge_XRTCDataChannelToStream>> streams_;
    SignalConnections turnConnections_{"unknown", nullptr};
    const std::shared_ptr<VideoEventSignals> videoEvents_ = std::make_shared<VideoEventSignals>();
    SignalConnections videoEventForwards_{"unknown", nullptr};
    // Declared before the engine's factory, so they outlive what it made with them.
    std::unique_ptr<xrtc::VopaVideoEncoderFactoryBase> videoEncoderFactory_;
    std::unique_ptr<xrtc::VopaVideoDecoderFactoryBase> videoDecoderFactory_;
    VideoDecoderFactoryInterface* clientVideoDecoderFactory_ = nullptr;
    xrtc::Object<XRTC_VopaAudioDecoderFactoryOpaque> audioDecoderFactory_;
    std::shared_ptr<RDClientAudioStreamPuller> audioOutput_;
    xrtc::RTCConfiguration configuration_;
    Pc2EventLog eventLog_;
    // The engine plays remote audio into this module; the puller serves it to the playback.
    xrtc::VopaAudioDeviceModule audioModule_ = xrtc::VopaAudioDeviceModule::Create();
    Pc2AudioPuller audioPuller_{log_};
    xrtc::PeerConnectionFactory factory_;
    std::unique_ptr<xrtc::PeerConnection> connection_;
    Pc2LocalMedia localMedia_{log_, videoEvents_};
    Pc2RemoteVideoTracks remoteVideo_{log_};
    // One observer per operation, each kept until the next of its kind; the
    // library releases its own reference at the completion.
    std::unique_ptr<xrtc::SessionDescriptionObserver> offerObserver_;
    std::unique_ptr<xrtc::SessionDescriptionObserver> answerObserver_;
    std::unique_ptr<xrtc::SessionDescriptionObserver> remoteObserver_;
};

}  // namespace vopa
