#pragma once

#include "peer/xrtc/object.h"
#include "peer/xrtc/string.h"

namespace xrtc {

// A local or remote audio or video track.
class MediaStreamTrack : public Object<XRTC_MediaStreamTrackOpaque> {
public:
    MediaStreamTrack() = default;
    MediaStreamTrack(XRTC_MediaStreamTrackOpaque* handle, bool addRef) : Object(handle, addRef) {}

    // "audio" or "video".
    String GetKind() const { return get() ? String(XRTC_MediaStreamTrack_GetKind(get()), false) : String(); }
    // The track keeps the id's reference.
    String GetId() const { return get() ? String(XRTC_MediaStreamTrack_GetId(get()), true) : String(); }
    bool IsVideo() const { return GetKind().GetData() == "video"; }
    bool IsAudio() const { return GetKind().GetData() == "audio"; }
};

}  // namespace xrtc
