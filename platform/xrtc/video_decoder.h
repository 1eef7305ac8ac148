#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "api/scoped_refptr.h"
#include "api/video_codecs/video_decoder.h"
#include "api/video_codecs/video_decoder_factory.h"
#include "platform/xrtc/object.h"
#include "platform/xrtc/registration.h"
#include "platform/xrtc/sdp_video_format.h"
#include "platform/xrtc/xrtc.h"

// A decoder the program implements; the caller owns its registrations.
struct XRTC_VopaVideoDecoderOpaque final : vopa::platform::xrtc::Object {
    void SetInfo(const XRTC_VideoDecoder_Info& info);
    webrtc::VideoDecoder::DecoderInfo Info();
    void SetCallback(webrtc::DecodedImageCallback* callback);
    XRTC_ErrorOpaque* Decoded(const XRTC_VideoFrame& frame, int64_t decodeTimeMs);

    vopa::platform::xrtc::CallbackSlot<const XRTC_VideoDecoder_Settings*, bool*> configure{false};
    vopa::platform::xrtc::CallbackSlot<const XRTC_VideoDecoder_DecodeInfo*, XRTC_Video_ErrorCode*> decode{false};
    vopa::platform::xrtc::CallbackSlot<> release{false};
    vopa::platform::xrtc::CallbackSlot<> onWebrtcDone{false};

private:
    std::mutex mutex_;
    webrtc::VideoDecoder::DecoderInfo info_{"vopa", false};
    webrtc::DecodedImageCallback* callback_ = nullptr;
};

// The program's decoder factory; the caller owns its registrations.
struct XRTC_VopaVideoDecoderFactoryOpaque final : vopa::platform::xrtc::Object {
    vopa::platform::xrtc::FormatsSlot onGetSupportedFormats{false};
    vopa::platform::xrtc::CallbackSlot<XRTC_SdpVideoFormatOpaque*, XRTC_VopaVideoDecoderOpaque**> onCreateVideoDecoder{
        false};
};

namespace vopa::platform::xrtc {

// libwebrtc's view of the program's decoder factory: formats and decoders
// come from the program, the library's own decoders where it makes none.
std::unique_ptr<webrtc::VideoDecoderFactory> MakeProgramVideoDecoderFactory(
    rtc::scoped_refptr<XRTC_VopaVideoDecoderFactoryOpaque> factory);

}  // namespace vopa::platform::xrtc
