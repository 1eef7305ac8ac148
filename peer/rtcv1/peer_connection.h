/*
 * Carries one peer-to-peer WebRTC session: session descriptions and ICE candidates go in and out
 * as peer messages, while data channels, local media and remote video run over the library
 * connection they set up. Init has to come first, since it supplies the threads, certificate and
 * ICE servers. After that, ProcessPeerMessage brings in what the other side sends, and the
 * observer overrides bring in what the library reports. Library results arrive asynchronously
 * through the nested adapter classes, whose signals lead back to the private On... handlers. The
 * class declares no lock, so its state relies on calls, callbacks and timers sharing one thread.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/media_stream_interface.h"
#include "api/peer_connection_interface.h"
#include "api/scoped_refptr.h"
#include "api/stats_types.h"
#include "base/signals/signal.h"
#include "base/signals/signal_connections.h"
#include "base/task/tracked_runner.h"
#include "base/time/time_val.h"
#include "peer/rtc_ice_server.h"
#include "peer/rtc_peer_interface.h"
#include "peer/rtcv1/data_channel_stream_interface.h"
#include "peer/rtcv1/port_allocator_factory.h"
#include "rtc_base/rtc_certificate_generator.h"
#include "rtc_base/thread.h"

namespace vopa {

// Forward declarations are enough because the header holds these types only through pointers and
// smart pointers. The code that creates or releases them needs the full definitions, which is one
// reason the PeerConnection destructor is not defined inline.
class LogComponent;
class PeerConnectionVideoDecoderFactory;
class PeerConnectionVideoEncoderFactory;
class RtcAudioModule;
class VideoSourceTrackSource;

// The rtcv1 peer connection, on the linked WebRTC's own C++ interface. It
// lives on one rtc::Thread, the library's signalling and worker thread;
// library callbacks arrive there through thin adapters that emit signals.
class PeerConnection : public webrtc::PeerConnectionObserver, public RtcPeerInterface {
public:
    // Renders one remote video track: passes each decoded bitmap on.
    class VideoRenderer : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
    public:
        // The parameters hide the members of the same names, so std::move acts on the by-value
        // copies. Both members are const, which fixes the pair that identifies the track for the
        // renderer's lifetime.
        VideoRenderer(std::string streamLabel, std::string trackId)
            : streamLabel(std::move(streamLabel)), trackId(std::move(trackId)) {}
        void OnFrame(const webrtc::VideoFrame& frame) override;

        // FindMediaTrack hands out a plain FrameSignal pointer, so a signal's address has to stay
        // put for as long as someone may be connected to it.
        FrameSignal frames;
        const std::string streamLabel;
        const std::string trackId;
    };

    // Library observers are reference counted and this class leaves the counting abstract, so
    // create it through the library's ref-counted helper, not as a plain object or on the stack.
    class SetSessionDescriptionObserverCallbacks : public webrtc::SetSessionDescriptionObserver {
    public:
        void OnSuccess() override { Success(); }
        // Only the message text is passed on; the error's type is dropped. The string is a
        // temporary made for this emission, so a slot that needs it later must copy it.
        void OnFailure(webrtc::RTCError error) override { Failure(error.message()); }
        signals::signal<void()> Success;
        signals::signal<void(const std::string& error)> Failure;
    };

    // A receiver of Success takes the description; one left is deleted.
    class CreateSessionDescriptionObserverCallbacks : public webrtc::CreateSessionDescriptionObserver {
    public:
        // The library gives up ownership of the raw pointer here. Success passes the unique_ptr by
        // non-const reference so that a slot can move from it; with two slots connected, the
        // second finds it null once the first has taken it.
        void OnSuccess(webrtc::SessionDescriptionInterface* description) override;
        void OnFailure(webrtc::RTCError error) override { Failure(error.message()); }
        signals::signal<void(std::unique_ptr<webrtc::SessionDescriptionInterface>& description)> Success;
        signals::signal<void(const std::string& error)> Failure;
    };

    // The reports hold pointers to data the library owns, so slots should read them during the
    // call. ConvertStats makes records that can be kept.
    class StatsObserverCallbacks : public webrtc::StatsObserver {
    public:
        void OnComplete(const webrtc::StatsReports& reports) override { Reports(reports); }
        signals::signal<void(const webrtc::StatsReports& reports)> Reports;
    };

    // The library asks it for the connection's DTLS certificate.
    class IdentityGeneratorCallbacks : public rtc::RTCCertificateGeneratorInterface {
    public:
        using Answer = std::shared_ptr<Callback>;
        // Returns without a certificate; the answer is given by calling the callback later.
        // Holding the callback in a shared_ptr lets a const signal argument be copied, stored and
        // still invoked, even if the callback type itself can only be moved.
        void GenerateCertificateAsync(const rtc::KeyParams& keyParams, const absl::optional<uint64_t>& expiresMs,
                                      Callback callback) override;
        signals::signal<void(const Answer& answer)> Request;
    };

    // `timerRunner` runs the close timers; the connection's own thread
    // runner when null (tests give a manual one).
    explicit PeerConnection(ThreadRunner* timerRunner = nullptr);
    ~PeerConnection() override;

    // Once, on the rtc::Thread that becomes the library's signalling
    // thread; `workerThread` is the library's worker thread.
    void Init(const std::shared_ptr<LogComponent>& parentLog, rtc::Thread* workerThread,
              const std::string& certificate, const std::string& privateKey,
              const std::vector<RtcIceServer>& iceServers, rtc::scoped_refptr<PortAllocatorFactory> allocatorFactory,
              const std::string& connectionId, const std::string& authCode, int32_t iceTransportsMode);

    // Drops goog-remb and a=sendonly lines and gives the opus format line
    // stereo, packet times and `audioBitrate`.
    static std::string RewriteSdp(const std::string& sdp, uint32_t audioBitrate);
    static void RemoveLinesContaining(std::vector<std::string>& lines, const std::string& text);
    // The library's reports as plain records; id values are left out.
    static std::vector<WebrtcStat> ConvertStats(const webrtc::StatsReports& reports);

    // RtcPeerInterface
    void ProcessPeerMessage(const std::string& peerId, const std::string& data) override;
    // The caller gets a counted reference, so the stream object can outlive its entry in streams_
    // and even this connection.
    rtc::scoped_refptr<ConnectStreamInterface> CreateDataChannelStreamWithConfig(
        const std::string& label, const webrtc::DataChannelInit& config) override;
    rtc::scoped_refptr<ConnectStreamInterface> CreateDataChannelStream(const std::string& label) override;
    bool OwnsStream(const rtc::scoped_refptr<ConnectStreamInterface>& stream) override;
    void SetAudioOutput(const std::shared_ptr<RDClientAudioStreamPuller>& output,
                        const TimeVal& silenceTimeout) override;
    // This and the next two getters return references to members, so copy the string if it must
    // outlast the connection. The peer id is empty until one has been set.
    const std::string& GetPeerId() override { return peerId_; }
    const std::string& GetConnectionId() override { return connectionId_; }
    const std::string& GetAuthCode() override { return authCode_; }
    void ConnectToPeer(const std::string& peerId) override;
    // Null until a runner has been assigned, so do not post through it before Init.
    ThreadRunner* GetThreadRunner() override { return threadRunner_; }
    int32_t GetState() override;
    void Close(CloseReason reason) override;
    bool SuspendLocalVideo(const std::string& videoId, bool suspend) override;
    // The timeout setters only store a value. A close timer that is already armed keeps the delay
    // it was given.
    void SetConnectTimeout(const TimeVal& timeout) override { connectTimeout_ = timeout; }
    // Pass zero or more. The field is unsigned, so -1 would be stored as 4294967295 ms, roughly
    // 49.7 days.
    void SetConnectedTimeout(int32_t milliseconds) override { connectedTimeoutMs_ = milliseconds; }
    void SetDisconnectedTimeout(int32_t milliseconds) override { disconnectedTimeoutMs_ = milliseconds; }
    // Stores the rate for later use and starts no renegotiation, so a description already
    // exchanged is unaffected. The value must not be negative, because the cast would turn it into
    // a huge rate.
    void SetAudioBitrate(int32_t bitsPerSecond) override { audioBitrate_ = static_cast<uint32_t>(bitsPerSecond); }
    void SetBitrates(std::optional<int32_t> start, std::optional<int32_t> minimum,
                     std::optional<int32_t> maximum) override;
    void RequestStats() override;
    // The video source is taken by value, so the caller has given it up even when the result is
    // false. The audio track is shared by reference count instead.
    bool AddStreams(const std::string& streamLabel, const std::string& videoId,
                    std::unique_ptr<VideoSource> videoSource, const std::string& audioId,
                    const rtc::scoped_refptr<webrtc::AudioTrackInterface>& audioTrack, bool startSuspended) override;
    FrameSignal* FindMediaTrack(const std::string& streamLabel, const std::string& trackId) override;

    // webrtc::PeerConnectionObserver
    void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState state) override;
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> channel) override;
    void OnRenegotiationNeeded() override;
    void OnIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState state) override;
    void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState state) override;
    // The candidate belongs to the library and is valid only during the call; serialize it before
    // returning.
    void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override;
    void OnAddTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver,
                    const std::vector<rtc::scoped_refptr<webrtc::MediaStreamInterface>>& streams) override;
    void OnRemoveTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver) override;

    static const char* SignalingStateName(int state);
    static const char* IceConnectionStateName(int state);

private:
    // A track that belongs to two streams gives two entries with the same trackId and different
    // streamId, so a search by track id alone can match more than once.
    struct RemoteTrack {
        rtc::scoped_refptr<webrtc::MediaStreamInterface> stream;
        std::string streamId;
        std::string trackId;  // the sender's
        rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track;
        bool reported = false;
    };

    struct LocalVideo {
        std::string trackId;
        rtc::scoped_refptr<VideoSourceTrackSource> source;
    };

    void CreateLibraryConnection(const std::vector<RtcIceServer>& iceServers, int32_t iceTransportsMode,
                                 rtc::Thread* workerThread);
    void ApplyBitrates();
    void CreateOffer();
    void OnCreateSessionDescriptionSuccess(std::unique_ptr<webrtc::SessionDescriptionInterface>& description);
    void OnCreateSessionDescriptionFailure(const std::string& error);
    void OnSetSessionDescriptionSuccess();
    void OnSetSessionDescriptionFailure(const std::string& error);
    void OnIdentityRequest(const IdentityGeneratorCallbacks::Answer& answer);
    void OnStatsComplete(const webrtc::StatsReports& reports);
    void HandleRemoteDescription(const std::string& peerId, const connect::PeerConnectionSdpMesg& description);
    void HandleRemoteCandidate(const connect::PeerConnectionIceCandidateMesg& candidate);
    void ReportNewRemoteStreams();
    // Detaches the renderers from their tracks and drops the remote streams.
    void ForgetRemoteStreams();
    std::string SenderTrackId(const webrtc::RtpReceiverInterface& receiver) const;
    void DumpMediaStream(webrtc::MediaStreamInterface& stream);
    void SendPeerSignal(PeerSignalType type, const connect::PeerConnectionMesg& message);
    // One Reset drops whatever timer is pending, whichever reason it was armed for. It leaves
    // disconnectedTimerArmed_ alone, so keeping that flag in step is up to the caller.
    void CancelCloseTimers() { timeoutRunner_.Reset(); }
    void ArmCloseTimer(const TimeVal& delay, CloseReason reason);
    // Bridges the two units in use: the connected and disconnected timeouts are millisecond
    // counts, while ArmCloseTimer takes a TimeVal. The default 30000 stands for thirty seconds.
    static TimeVal Delay(uint32_t milliseconds);
    const char* SignalingName() const;

    std::shared_ptr<LogComponent> log_;
    // Separate from timeoutRunner_, so that cancelling the close timers does not also discard
    // pending callbacks.
    TrackedRunner callbackRunner_;
    TrackedRunner timeoutRunner_;
    // Not owned and fixed at construction, so a runner passed in must outlive this object.
    ThreadRunner* const timerRunner_;
    // The connection's network thread and what gathers candidates on it,
    // kept until the library connection is gone.
    std::unique_ptr<rtc::Thread> networkThread_;
    // Members are destroyed in reverse order, so connection_ below goes first, then the allocator
    // factory, socket factory and network manager, and the thread last. Keep this order when
    // adding or moving fields.
    std::unique_ptr<rtc::NetworkManager> networkManager_;
    std::unique_ptr<rtc::PacketSocketFactory> socketFactory_;
    rtc::scoped_refptr<PortAllocatorFactory> allocatorFactory_;
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> connection_;
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory_;
    // The library may hold its own references to these observers while an operation is pending, so
    // dropping ours does not guarantee that one stops emitting.
    rtc::scoped_refptr<SetSessionDescriptionObserverCallbacks> setDescriptionObserver_;
    rtc::scoped_refptr<CreateSessionDescriptionObserverCallbacks> createDescriptionObserver_;
    rtc::scoped_refptr<StatsObserverCallbacks> statsObserver_;
    rtc::scoped_refptr<RtcAudioModule> audioModule_;
    std::vector<rtc::scoped_refptr<DataChannelStreamInterface>> streams_;
    // Held by unique_ptr so that growing the vector does not move a renderer: the library keeps
    // raw sink pointers to them. Detach a renderer from its track before erasing it.
    std::vector<std::unique_ptr<VideoRenderer>> renderers_;
    // Owned by the library factory and connection from Init on.
    PeerConnectionVideoEncoderFactory* videoEncoderFactory_ = nullptr;
    PeerConnectionVideoDecoderFactory* videoDecoderFactory_ = nullptr;
    IdentityGeneratorCallbacks* identityService_ = nullptr;
    // Remote tracks in arrival order, one entry for each stream a track is in.
    std::vector<RemoteTrack> remoteTracks_;
    std::vector<rtc::scoped_refptr<webrtc::MediaStreamInterface>> localStreams_;
    std::vector<LocalVideo> localVideos_;
    bool remoteDescriptionSeen_ = false;
    bool peerKnown_ = false;
    bool closing_ = false;
    uint32_t audioBitrate_ = 64000;
    ThreadRunner* threadRunner_ = nullptr;
    std::string peerId_;
    std::string connectionId_;
    std::string authCode_;
    std::string certificate_;
    std::string privateKey_;
    // Declared after the observers and renderers, so it is destroyed before the objects whose
    // signals it may be connected to.
    SignalConnections connections_{"unknown", nullptr};
    TimeVal connectTimeout_{25, 0};
    uint32_t connectedTimeoutMs_ = 60000;
    uint32_t disconnectedTimeoutMs_ = 30000;
    bool disconnectedTimerArmed_ = false;
    bool wasConnected_ = false;
    // Starts as closed, not new, so a fresh object does not look as if it had a live connection
    // before the library reports a state.
    webrtc::PeerConnectionInterface::IceConnectionState lastIceState_ =
        webrtc::PeerConnectionInterface::kIceConnectionClosed;
    webrtc::PeerConnectionInterface::SignalingState lastSignalingState_ = webrtc::PeerConnectionInterface::kClosed;
};

}  // namespace vopa
