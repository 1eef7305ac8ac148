#pragma once

#include <functional>

#include "peer/xrtc/object.h"
#include "peer/xrtc/scoped_callback.h"

namespace xrtc {

// Receives the frames of the sources it is added to, on their threads.
class VideoSink : public Object<XRTC_VideoSinkOpaque> {
public:
    static VideoSink Create() { return VideoSink(XRTC_VideoSink_Create(), false); }
    VideoSink() = default;
    VideoSink(XRTC_VideoSinkOpaque* handle, bool addRef) : Object(handle, addRef) {}
    VideoSink(VideoSink&&) noexcept = default;
    VideoSink& operator=(VideoSink&&) = delete;

    // The record lives for the call.
    void OnFrame(std::function<void(const XRTC_VideoFrame*)> function) {
        onFrame_.Register(get(), &XRTC_AddCallback_VideoSink_OnFrame, true, std::move(function));
    }

private:
    ScopedCallback onFrame_;
};

}  // namespace xrtc
