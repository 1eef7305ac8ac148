#pragma once

#include <cstdint>

#include "base/signals/signal.h"

namespace webrtc {
class VideoFrame;
}

namespace vopa {

// A local video source handed to a connection's AddStreams: frames arrive on
// its signal, on the source's own thread, while it runs.
class VideoSource {
public:
    virtual ~VideoSource() = default;

    virtual void Start() = 0;
    virtual void Stop() = 0;

    signals::signal<void(const webrtc::VideoFrame* frame, int64_t timeMs)> Frame;
};

}  // namespace vopa
