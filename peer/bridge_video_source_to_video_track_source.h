#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/signals/signal_connections.h"
#include "peer/video_source.h"
#include "peer/xrtc/video_track_source.h"

namespace vopa {

class BitmapBuffer;

// Feeds the frames of a local video source, which it owns, into a library
// video track source: each frame's picture goes to the library as a native
// frame buffer, on the source's thread, while the bridge lives.
class Bridge_VideoSourceToVideoTrackSource {
public:
    Bridge_VideoSourceToVideoTrackSource(std::string trackId, std::unique_ptr<VideoSource> source,
                                         xrtc::VideoTrackSource trackSource);
    // Waits for a frame still being delivered, then destroys the source.
    ~Bridge_VideoSourceToVideoTrackSource();
    Bridge_VideoSourceToVideoTrackSource(const Bridge_VideoSourceToVideoTrackSource&) = delete;
    Bridge_VideoSourceToVideoTrackSource& operator=(const Bridge_VideoSourceToVideoTrackSource&) = delete;

    void Start() { source_->Start(); }
    void Stop() { source_->Stop(); }

    const std::string& trackId() const { return trackId_; }
    // On the library's clock; frame times are counted from it.
    int64_t startTimeMs() const { return startTimeMs_; }

private:
    void OnFrame(const webrtc::VideoFrame* frame, int64_t timeMs);

    const std::string trackId_;
    const std::unique_ptr<VideoSource> source_;
    xrtc::VideoTrackSource trackSource_;
    const int64_t startTimeMs_;
    SignalConnections connections_{"unknown", nullptr};
};

// The library's frame record for a picture whose buffer handle is `buffer`.
XRTC_VideoFrame LocalFrameRecord(const BitmapBuffer& picture, XRTC_VideoFrameBufferOpaque* buffer, int64_t timeMs,
                                 int64_t startTimeMs);

}  // namespace vopa
