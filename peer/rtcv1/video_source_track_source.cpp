#include "peer/rtcv1/video_source_track_source.h"

#include "api/video/video_frame.h"

namespace vopa {

VideoSourceTrackSource::VideoSourceTrackSource(std::unique_ptr<VideoSource> source) : source_(std::move(source)) {
    connections_.ConnectSameThread(source_->Frame, [this](const webrtc::VideoFrame* frame, int64_t) {
        if (frame) OnFrame(*frame);
    });
}

// Frames still being delivered finish before the source goes.
VideoSourceTrackSource::~VideoSourceTrackSource() { connections_.DisconnectAll(true); }

}  // namespace vopa
