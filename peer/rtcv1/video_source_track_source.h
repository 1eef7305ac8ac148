#pragma once

#include <memory>

#include "base/signals/signal_connections.h"
#include <media/base/adapted_video_track_source.h>
#include "peer/video_source.h"

namespace vopa {

// The library's source of a local video track, fed from the owner's video
// source, which it owns from then on.
class VideoSourceTrackSource : public rtc::AdaptedVideoTrackSource {
public:
    explicit VideoSourceTrackSource(std::unique_ptr<VideoSource> source);
    ~VideoSourceTrackSource() override;

    void Stop() { source_->Stop(); }
    void Restart() { source_->Start(); }

    SourceState state() const override { return kLive; }
    bool remote() const override { return false; }
    bool is_screencast() const override { return true; }
    absl::optional<bool> needs_denoising() const override { return false; }

private:
    const std::unique_ptr<VideoSource> source_;
    SignalConnections connections_{"unknown", nullptr};
};

}  // namespace vopa
