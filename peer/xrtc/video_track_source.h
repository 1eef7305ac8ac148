#pragma once

#include "peer/xrtc/error.h"
#include "peer/xrtc/object.h"
#include "peer/xrtc/video_sink.h"

namespace xrtc {

// A source of video frames: one the program feeds, or a remote track's.
class VideoTrackSource : public Object<XRTC_VideoTrackSourceOpaque> {
public:
    static VideoTrackSource Create() { return VideoTrackSource(XRTC_VideoTrackSource_Create(), false); }
    VideoTrackSource() = default;
    VideoTrackSource(XRTC_VideoTrackSourceOpaque* handle, bool addRef) : Object(handle, addRef) {}

    Error AddSink(const VideoSink& sink) {
        return get() ? Error(XRTC_VideoTrackSource_AddSink(get(), sink.get()), false) : Error();
    }
    Error DeliverFrame(const XRTC_VideoFrame& frame) {
        return get() ? Error(XRTC_VideoTrackSource_DeliverFrame(get(), &frame), false) : Error();
    }
};

}  // namespace xrtc
