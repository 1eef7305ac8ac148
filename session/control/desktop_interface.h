#pragma once

#include <memory>

#include "api/media_stream_interface.h"
#include "api/scoped_refptr.h"
#include "peer/video_source.h"
#include "session/control/rtc_control_extension.h"

namespace vopa {

struct RDClientAudioStreamPuller;

// What the side that shares its desktop offers a session: its capture, its
// clipboard and its sound. Nothing in this client shares a desktop, so
// nothing implements it here.
class DesktopInterface {
public:
    // The capture's video source and the extension it carries, which lives
    // as long as the source.
    struct Video {
        std::unique_ptr<VideoSource> source;
        RtcControlExtension* extension = nullptr;
    };

    virtual ~DesktopInterface() = default;
    virtual std::unique_ptr<RtcControlExtension> CreateClipboardExtension() = 0;
    virtual Video GetVideoSource() = 0;
    // Empty when there is no sound to send.
    virtual rtc::scoped_refptr<webrtc::AudioTrackInterface> GetAudioSource() = 0;
    virtual std::unique_ptr<RtcControlExtension> CreateCaptureExtension() = 0;
    virtual std::shared_ptr<RDClientAudioStreamPuller> GetAudioOutput() = 0;
};

}  // namespace vopa
