#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "peer/xrtc/data_channel.h"
#include "peer/xrtc/error.h"
#include "peer/xrtc/ice_candidate.h"
#include "peer/xrtc/object.h"
#include "peer/xrtc/media_stream_track.h"
#include "peer/xrtc/peer_connection_stats.h"
#include "peer/xrtc/rtc_configuration.h"
#include "peer/xrtc/rtp.h"
#include "peer/xrtc/scoped_callback.h"
#include "peer/xrtc/session_description.h"
#include "peer/xrtc/session_description_observer.h"

namespace xrtc {

// A peer connection and the events the program follows. Neither copied nor
// assigned, like DataChannel.
class PeerConnection : public Object<XRTC_PeerConnectionOpaque> {
public:
    PeerConnection() = default;
    PeerConnection(XRTC_PeerConnectionOpaque* handle, bool addRef) : Object(handle, addRef) {}
    PeerConnection(PeerConnection&&) noexcept = default;
    PeerConnection& operator=(PeerConnection&&) = delete;
    ~PeerConnection() override;

    Error AddIceCandidate(const IceCandidate& candidate);
    // Sends the track and receives what the peer sends on its section, as a
    // track added to a connection does.
    std::variant<RtpTransceiver, Error> AddTransceiver(MediaStreamTrack track);
    // At most 64.
    std::vector<RtpTransceiver> GetTransceivers() const;
    void SetAudioPlayout(bool playout);
    // Bits per second; 0 leaves a value as it is.
    Error SetBitrate(int32_t minimum, int32_t maximum, int32_t start);
    Error Close();
    Error CreateAnswer(const SessionDescriptionObserver& observer);
    Error CreateOffer(const SessionDescriptionObserver& observer);
    DataChannel CreateDataChannel(const std::string& label, const XRTC_DataChannelInit& init);
    // Null when there is none.
    SessionDescription GetLocalDescription() const;
    int32_t GetSignalingState() const;
    Error ReconfigureBandwidthEstimation(const XRTC_BandwidthEstimationSettings& settings);
    Error RequestStats();
    Error SetConfiguration(const RTCConfiguration& configuration);
    // With an observer of its own, kept until `completion` has run.
    Error SetLocalDescription(const SessionDescription& description, SessionDescriptionObserver::Completion completion);
    Error SetRemoteDescription(const SessionDescription& description, const SessionDescriptionObserver& observer);

    void OnIceCandidate(std::function<void(IceCandidate)> function);
    void OnConnectionChange(std::function<void(int32_t)> function);
    void OnSignalingStateChange(std::function<void(int32_t)> function);
    void OnNegotiationNeededEvent(std::function<void(uint32_t)> function);
    void OnDataChannel(std::function<void(DataChannel)> function);
    void OnStats(std::function<void(PeerConnectionStats)> function);
    void OnTrack(std::function<void(RtpTransceiver)> function);
    void OnRemoveTrack(std::function<void(RtpReceiver)> function);

private:
    struct PendingLocalDescription {
        SessionDescriptionObserver observer = SessionDescriptionObserver::Create();
        std::atomic<bool> completed{false};
    };

    // The observers of local descriptions still to complete; completed ones
    // go at the next call.
    std::vector<std::unique_ptr<PendingLocalDescription>> pendingLocalDescriptions_;
    ScopedCallback onIceCandidate_;
    ScopedCallback onConnectionChange_;
    ScopedCallback onSignalingStateChange_;
    ScopedCallback onNegotiationNeededEvent_;
    ScopedCallback onDataChannel_;
    ScopedCallback onStats_;
    ScopedCallback onTrack_;
    ScopedCallback onRemoveTrack_;
};

}  // namespace xrtc
