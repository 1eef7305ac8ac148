#pragma once

#include <memory>
#include <string>
#include <vector>

#include "api/media_stream_interface.h"
#include "api/scoped_refptr.h"
#include "base/signals/signal_connections.h"
#include "peer/bridge_rtc_audio_track_to_audio_track_source.h"
#include "peer/bridge_video_source_to_video_track_source.h"
#include "peer/pc2_video_encoder_selector.h"
#include "peer/rtc_peer_interface.h"
#include "peer/xrtc/peer_connection.h"
#include "peer/xrtc/peer_connection_factory.h"

namespace vopa {

class LogComponent;
class VideoSource;

// The local media a connection sends: each video source with its bridge
// into the library and its encoder selector, each audio track with its
// bridge. Lives as long as the connection; on its thread.
class Pc2LocalMedia {
public:
    Pc2LocalMedia(std::shared_ptr<LogComponent> log, std::shared_ptr<RtcPeerInterface::VideoEventSignals> events)
        : log_(std::move(log)), events_(std::move(events)) {}

    // False, with the reason logged, when the library refused the track.
    bool AddVideo(const xrtc::PeerConnectionFactory& factory, xrtc::PeerConnection& connection,
                  const std::string& trackId, std::unique_ptr<VideoSource> source, bool startSuspended);
    bool AddAudio(const xrtc::PeerConnectionFactory& factory, xrtc::PeerConnection& connection,
                  const std::string& trackId, const rtc::scoped_refptr<webrtc::AudioTrackInterface>& track);
    // False, with a warning, when no video source has that id.
    bool SuspendVideo(const std::string& trackId, bool suspend);

private:
    const std::shared_ptr<LogComponent> log_;
    const std::shared_ptr<RtcPeerInterface::VideoEventSignals> events_;
    std::vector<std::unique_ptr<Bridge_VideoSourceToVideoTrackSource>> videoSources_;
    std::vector<std::unique_ptr<Bridge_RtcAudioTrackToAudioTrackSource>> audioBridges_;
    std::vector<std::unique_ptr<PC2VideoEncoderSelector>> selectors_;
};

// Re-emits the encoder events of `from` on `to`, synchronously on the
// raising thread, while `connections` lives.
void ForwardVideoEvents(SignalConnections& connections, RtcPeerInterface::VideoEventSignals& from,
                        RtcPeerInterface::VideoEventSignals& to);

}  // namespace vopa
