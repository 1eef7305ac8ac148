/*
 * Declares a counted video sink whose inner receiver is what the sources see, while the sink
 * itself remembers those sources so that its destructor can detach from them.
 */
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "api/media_stream_interface.h"
#include "api/scoped_refptr.h"
#include "platform/xrtc/object.h"
#include "platform/xrtc/registration.h"
#include "platform/xrtc/xrtc.h"

// Frames of the sources it is added to, until its last reference goes.
struct XRTC_VideoSinkOpaque final : vopa::platform::xrtc::Object {
    void Attach(rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source);
    void* RegisterOnFrame(void* context, XRTC_VideoSink_OnFrame_Fn function) {
        return receiver_.onFrame.Register(context, function);
    }

private:
    ~XRTC_VideoSinkOpaque() override;

    class Receiver final : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
    public:
        void OnFrame(const webrtc::VideoFrame& frame) override;
        vopa::platform::xrtc::CallbackSlot<const XRTC_VideoFrame*> onFrame{true};
    };

    Receiver receiver_;
    // Guards sources_ when Attach runs on several threads.
    std::mutex mutex_;
    // These references keep each source alive until the destructor has removed the receiver from
    // it.
    std::vector<rtc::scoped_refptr<webrtc::VideoTrackSourceInterface>> sources_;
};
