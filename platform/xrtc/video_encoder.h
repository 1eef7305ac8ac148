#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "api/scoped_refptr.h"
#include "api/video_codecs/video_encoder.h"
#include "api/video_codecs/video_encoder_factory.h"
#include "platform/xrtc/object.h"
#include "platform/xrtc/registration.h"
#include "platform/xrtc/sdp_video_format.h"
#include "platform/xrtc/xrtc.h"

// An encoder the program implements; the caller owns its registrations.
struct XRTC_VopaVideoEncoderOpaque final : vopa::platform::xrtc::Object {
    // Set while libwebrtc takes encoded frames, with their codec.
    void SetCallback(webrtc::EncodedImageCallback* callback, webrtc::VideoCodecType codec);
    XRTC_ErrorOpaque* Encoded(const XRTC_VideoEncoder_EncodedImage& image);

    vopa::platform::xrtc::CallbackSlot<const XRTC_VideoEncoder_Settings*, int32_t*> initEncode{false};
    vopa::platform::xrtc::CallbackSlot<const XRTC_VideoFrame*, bool, int32_t*> encode{false};
    vopa::platform::xrtc::CallbackSlot<uint32_t, double> setRates{false};
    vopa::platform::xrtc::CallbackSlot<> release{false};
    vopa::platform::xrtc::CallbackSlot<> onWebrtcDone{false};

private:
    std::mutex mutex_;
    webrtc::EncodedImageCallback* callback_ = nullptr;
    webrtc::VideoCodecType codec_ = webrtc::kVideoCodecGeneric;
};

// The program's encoder factory; the caller owns its registrations.
struct XRTC_VopaVideoEncoderFactoryOpaque final : vopa::platform::xrtc::Object {
    vopa::platform::xrtc::FormatsSlot onGetSupportedFormats{false};
    vopa::platform::xrtc::CallbackSlot<XRTC_SdpVideoFormatOpaque*, XRTC_VopaVideoEncoderOpaque**> onCreateVideoEncoder{
        false};
};

// The program's answers about a sender's encoder; the caller owns its
// registrations.
struct XRTC_VopaVideoEncoderSelectorOpaque final : vopa::platform::xrtc::Object {
    vopa::platform::xrtc::CallbackSlot<XRTC_SdpVideoFormatOpaque*> onCurrentEncoder{false};
    vopa::platform::xrtc::CallbackSlot<int64_t, XRTC_SdpVideoFormatOpaque**> onAvailableBitrate{false};
    vopa::platform::xrtc::CallbackSlot<int32_t, int32_t, XRTC_SdpVideoFormatOpaque**> onResolutionChange{false};
    vopa::platform::xrtc::CallbackSlot<XRTC_SdpVideoFormatOpaque**> onEncoderBroken{false};
};

namespace vopa::platform::xrtc {

// libwebrtc's view of the program's encoder factory: formats and encoders
// come from the program, the library's own encoders where it makes none.
std::unique_ptr<webrtc::VideoEncoderFactory> MakeProgramVideoEncoderFactory(
    rtc::scoped_refptr<XRTC_VopaVideoEncoderFactoryOpaque> factory);

std::unique_ptr<webrtc::VideoEncoderFactory::EncoderSelectorInterface> MakeProgramEncoderSelector(
    rtc::scoped_refptr<XRTC_VopaVideoEncoderSelectorOpaque> selector);

}  // namespace vopa::platform::xrtc
