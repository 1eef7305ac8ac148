/*
 * Attaches local video and audio to a connection. For each track a library source and track are
 * made, the track is added as a transceiver, and a bridge then feeds the source from the caller's
 * media. The bridges and encoder selectors are held in this object's lists, and SuspendVideo later
 * finds a video bridge there by track id. ForwardVideoEvents is separate and relays encoder events
 * from one set of signals to another.
 */
#include "peer/pc2_local_media.h"

#include <optional>
#include <utility>
#include <variant>

#include "base/logging/log.h"
#include "peer/video_source.h"

namespace vopa {
namespace {

// Balanced lets the encoder give up both resolution and frame rate when bandwidth or processing
// power runs short.
constexpr int32_t kDegradationPreference = XRTC_DEGRADATION_BALANCED;

}  // namespace

bool Pc2LocalMedia::AddVideo(const xrtc::PeerConnectionFactory& factory, xrtc::PeerConnection& connection,
                             const std::string& trackId, std::unique_ptr<VideoSource> source, bool startSuspended) {
    xrtc::VideoTrackSource trackSource = xrtc::VideoTrackSource::Create();
    const xrtc::VideoTrack track = factory.CreateVideoTrack(trackId, trackSource);
    auto added = connection.AddTransceiver(track.To_MediaStreamTrack());
    // Returning here leaves the lists unchanged; `source` is still owned by the parameter and is
    // destroyed with it.
    if (auto* error = std::get_if<xrtc::Error>(&added)) {
        VOPA_LOG_ERROR(log_, "Could not create video transciever: {}", error->ToString().GetData());
        return false;
    }
    // The library track has to be created before this point, because the bridge takes over
    // trackSource.
    auto bridge = std::make_unique<Bridge_VideoSourceToVideoTrackSource>(trackId, std::move(source),
                                                                         std::move(trackSource));
    xrtc::RtpSender sender = std::get<xrtc::RtpTransceiver>(added).GetSender();
    // A non-empty result means failure. It is logged and no more, since the track also works
    // without the preference.
    if (sender.SetDegredationPreference(kDegradationPreference)) {
        VOPA_LOG_ERROR(log_, "Could not set degredation preference");
    }
    // The reference is to the bridge itself, not to its slot in the vector, so it would stay valid
    // if the vector grew.
    Bridge_VideoSourceToVideoTrackSource& held = *videoSources_.emplace_back(std::move(bridge));
    if (startSuspended) {
        held.Stop();
    } else {
        held.Start();
    }
    // Kept in selectors_ so that it outlives this call, as the sender is given no more than what
    // get() returns.
    auto& selector = selectors_.emplace_back(std::make_unique<PC2VideoEncoderSelector>(trackId, events_));
    sender.SetVopaVideoEncoderSelector(selector->get());
    return true;
}

bool Pc2LocalMedia::AddAudio(const xrtc::PeerConnectionFactory& factory, xrtc::PeerConnection& connection,
                             const std::string& trackId,
                             const rtc::scoped_refptr<webrtc::AudioTrackInterface>& track) {
    xrtc::AudioSource source = xrtc::AudioSource::Create();
    const xrtc::AudioTrack libraryTrack = factory.CreateAudioTrack(trackId, source);
    auto added = connection.AddTransceiver(libraryTrack.To_MediaStreamTrack());
    if (auto* error = std::get_if<xrtc::Error>(&added)) {
        VOPA_LOG_ERROR(log_, "Could not create audio transciever: {}", error->ToString().GetData());
        return false;
    }
    // Stored only once the transceiver exists, so a failed add leaves no bridge behind. Unlike
    // video, there is no suspended start.
    audioBridges_.push_back(std::make_unique<Bridge_RtcAudioTrackToAudioTrackSource>(trackId, track, std::move(source)));
    connection.SetAudioPlayout(true);
    return true;
}

// The first bridge with the id is switched and the search ends, so a second one with the same id
// would be left as it was. An unknown id changes nothing and returns false.
bool Pc2LocalMedia::SuspendVideo(const std::string& trackId, bool suspend) {
    for (const auto& bridge : videoSources_) {
        if (bridge->trackId() != trackId) continue;
        if (suspend) {
            bridge->Stop();
        } else {
            bridge->Start();
        }
        return true;
    }
    VOPA_LOG_WARN(log_, "Could not suspend local video stream: id:{} suspend:{}", trackId, suspend);
    return false;
}

// The handlers hold `to` by reference, so it must live as long as the links kept in `connections`.
void ForwardVideoEvents(SignalConnections& connections, RtcPeerInterface::VideoEventSignals& from,
                        RtcPeerInterface::VideoEventSignals& to) {
    connections.ConnectSameThread(from.CurrentEncoder,
                                  [&to](const std::string& id, VideoCodec codec) { to.CurrentEncoder(id, codec); });
    // `choice` is passed on by reference: a codec that a listener on `to` writes into it is seen
    // by whoever raised the event on `from`.
    connections.ConnectSameThread(from.AvailableBitrate,
                                  [&to](const std::string& id, int64_t bitrate, std::optional<VideoCodec>& choice) {
                                      to.AvailableBitrate(id, bitrate, choice);
                                  });
    connections.ConnectSameThread(
        from.ResolutionChange, [&to](const std::string& id, int32_t width, int32_t height,
                                     std::optional<VideoCodec>& choice) { to.ResolutionChange(id, width, height, choice); });
    connections.ConnectSameThread(from.EncoderBroken, [&to](const std::string& id, std::optional<VideoCodec>& choice) {
        to.EncoderBroken(id, choice);
    });
}

}  // namespace vopa
