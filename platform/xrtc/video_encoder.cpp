/*
 * Lets an encoder written by the program serve as a libwebrtc VideoEncoder, and lets the program
 * choose encoders through a selector. The factory adapter asks the program for an encoder and
 * falls back to the built-in factory; the encoder adapter turns libwebrtc's calls into plain
 * records and passes them to the program's slots. Encoded images return through
 * XRTC_VopaVideoEncoder_Encoded to the callback libwebrtc registered. That callback and its codec
 * type are shared by both directions under the encoder object's mutex.
 */
#include "platform/xrtc/video_encoder.h"

#include <cstring>

#include "api/video/encoded_image.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "api/video_codecs/video_codec.h"
#include "modules/video_coding/codecs/interface/common_constants.h"
#include "modules/video_coding/include/video_codec_interface.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "platform/xrtc/data_buffer.h"
#include "platform/xrtc/string.h"
#include "platform/xrtc/video_frame.h"

// Callback and codec type change under one lock, so Encoded never pairs a callback with the codec
// type of another registration.
void XRTC_VopaVideoEncoderOpaque::SetCallback(webrtc::EncodedImageCallback* callback, webrtc::VideoCodecType codec) {
    std::lock_guard lock(mutex_);
    callback_ = callback;
    codec_ = codec;
}

// Returns null when libwebrtc accepted the image, otherwise an error handle for the caller.
XRTC_ErrorOpaque* XRTC_VopaVideoEncoderOpaque::Encoded(const XRTC_VideoEncoder_EncodedImage& record) {
    // The null test comes first because the size and the bytes are read through this handle.
    if (!record.data || XRTC_DataBuffer_GetSize(record.data) == 0) return vopa::platform::xrtc::Fail("no encoded bytes");
    webrtc::EncodedImage image;
    // Create copies the bytes into a new buffer, so the image does not depend on the program's
    // data buffer after this call.
    image.SetEncodedData(webrtc::EncodedImageBuffer::Create(record.data->bytes.cdata(), record.data->bytes.size()));
    image.SetTimestamp(record.rtp_timestamp);
    image.capture_time_ms_ = record.capture_time_ms;
    image._encodedWidth = static_cast<uint32_t>(record.width);
    image._encodedHeight = static_cast<uint32_t>(record.height);
    image._frameType = record.key_frame ? webrtc::VideoFrameType::kVideoFrameKey : webrtc::VideoFrameType::kVideoFrameDelta;
    image.qp_ = record.qp;
    // Taken only after the image is built, which keeps the copying outside the lock. It is then
    // held through OnEncodedImage, so clearing the callback waits for a delivery in progress; the
    // callback must not re-enter SetCallback or Encoded on the same thread.
    std::lock_guard lock(mutex_);
    if (!callback_) return vopa::platform::xrtc::Fail("the encoder is not in use");
    webrtc::CodecSpecificInfo info;
    info.codecType = codec_;
    // VP8 has header details of its own to fill in. These values describe a stream without
    // temporal layers or key indices, where later frames may refer to this one. For other codecs
    // only codecType is set here.
    if (codec_ == webrtc::kVideoCodecVP8) {
        info.codecSpecific.VP8.nonReference = false;
        info.codecSpecific.VP8.temporalIdx = webrtc::kNoTemporalIdx;
        info.codecSpecific.VP8.layerSync = false;
        info.codecSpecific.VP8.keyIdx = webrtc::kNoKeyIdx;
    }
    // The info lives on this stack frame, so its pointer is good only during the call.
    const webrtc::EncodedImageCallback::Result result = callback_->OnEncodedImage(image, &info);
    return result.error == webrtc::EncodedImageCallback::Result::OK ? nullptr
                                                                     : vopa::platform::xrtc::Fail("frame not sent");
}

namespace vopa::platform::xrtc {
namespace {

// The program's encoder as libwebrtc drives it; it takes native frames.
class ProgramVideoEncoder final : public webrtc::VideoEncoder {
public:
    ProgramVideoEncoder(rtc::scoped_refptr<XRTC_VopaVideoEncoderOpaque> encoder, std::string codec)
        : encoder_(std::move(encoder)), codec_(std::move(codec)) {}
    ~ProgramVideoEncoder() override {
        // Cleared before the program is told that libwebrtc is done, so an image finished late
        // gets an error from Encoded. The generic codec type is just a neutral value, since
        // Encoded stops at the null callback before using it.
        encoder_->SetCallback(nullptr, webrtc::kVideoCodecGeneric);
        encoder_->onWebrtcDone.Invoke();
    }

    int InitEncode(const webrtc::VideoCodec* codec, const Settings& settings) override {
        // Refused before the program is asked, as the record below is filled from this pointer.
        if (!codec) return WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
        XRTC_VideoEncoder_Settings record{};
        // One byte is held back in a zeroed record, so the name stays terminated even when it has
        // to be cut.
        std::strncpy(record.codec_name, codec_.c_str(), sizeof record.codec_name - 1);
        record.width = codec->width;
        record.height = codec->height;
        record.max_framerate = static_cast<int32_t>(codec->maxFramerate);
        record.start_bitrate_kbps = static_cast<int32_t>(codec->startBitrate);
        record.min_bitrate_kbps = static_cast<int32_t>(codec->minBitrate);
        record.max_bitrate_kbps = static_cast<int32_t>(codec->maxBitrate);
        record.number_of_cores = settings.number_of_cores;
        record.max_payload_size = static_cast<int32_t>(settings.max_payload_size);
        // The answer libwebrtc gets if the program's callback leaves the result alone.
        int32_t result = WEBRTC_VIDEO_CODEC_UNINITIALIZED;
        encoder_->initEncode.Invoke(&record, &result);
        // Passed on unchanged, unlike the decoder's result, so the program has to answer with
        // libwebrtc's own codec return codes. The same holds for Encode.
        return result;
    }

    int32_t RegisterEncodeCompleteCallback(webrtc::EncodedImageCallback* callback) override {
        // The codec type comes from the name of the format the encoder was made for: "VP8" gives
        // kVideoCodecVP8, which makes Encoded fill the VP8 fields, and a name libwebrtc does not
        // know gives the generic type.
        encoder_->SetCallback(callback, webrtc::PayloadStringToCodecType(codec_));
        return WEBRTC_VIDEO_CODEC_OK;
    }

    int32_t Release() override {
        // Tells the program only; the registered callback remains until it is replaced or the
        // adapter is destroyed.
        encoder_->release.Invoke();
        return WEBRTC_VIDEO_CODEC_OK;
    }

    int32_t Encode(const webrtc::VideoFrame& frame, const std::vector<webrtc::VideoFrameType>* types) override {
        // Only the first entry counts. A null or empty list asks for no key frame, and a list of
        // delta then key gives false as well.
        const bool key = types && !types->empty() && (*types)[0] == webrtc::VideoFrameType::kVideoFrameKey;
        // Wraps the frame's buffer without copying pixels. The handle must outlive the record that
        // refers to it, so it is a local that lasts until the callback has returned; a program
        // that encodes later needs its own reference.
        auto buffer = Make<XRTC_VideoFrameBufferOpaque>(frame.video_frame_buffer());
        const XRTC_VideoFrame record = FrameRecord(frame, buffer.get());
        int32_t result = WEBRTC_VIDEO_CODEC_UNINITIALIZED;
        encoder_->encode.Invoke(&record, key, &result);
        return result;
    }

    void SetRates(const RateControlParameters& parameters) override {
        // The sum over all layers in bits per second, whereas InitEncode reports kilobits: a total
        // of 1,500,000 here matches 1500 there.
        encoder_->setRates.Invoke(parameters.bitrate.get_sum_bps(), parameters.framerate_fps);
    }

    EncoderInfo GetEncoderInfo() const override {
        EncoderInfo info;
        // Tells libwebrtc that native buffers may be passed to Encode as they are, without first
        // being converted to I420.
        info.supports_native_handle = true;
        info.implementation_name = "vopa";
        return info;
    }

private:
    // Keeps the program's encoder object alive while libwebrtc holds this adapter.
    const rtc::scoped_refptr<XRTC_VopaVideoEncoderOpaque> encoder_;
    const std::string codec_;
};

// Gives the program the first say on each requested format and holds a built-in factory for those
// it declines.
class ProgramVideoEncoderFactory final : public webrtc::VideoEncoderFactory {
public:
    explicit ProgramVideoEncoderFactory(rtc::scoped_refptr<XRTC_VopaVideoEncoderFactoryOpaque> factory)
        : factory_(std::move(factory)) {}

    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override {
        return AskFormats(factory_->onGetSupportedFormats);
    }

    std::unique_ptr<webrtc::VideoEncoder> CreateVideoEncoder(const webrtc::SdpVideoFormat& format) override {
        auto asked = Make<XRTC_SdpVideoFormatOpaque>(format);
        XRTC_VopaVideoEncoderOpaque* made = nullptr;
        factory_->onCreateVideoEncoder.Invoke(asked.get(), &made);
        // The pointer is still null if the callback made nothing, and the built-in factory then
        // gets the same format.
        if (!made) return builtIn_->CreateVideoEncoder(format);
        // The adapter takes a reference in addition to the program's, which the program still has
        // to release. The format name later supplies both the codec name in the settings and the
        // codec type.
        return std::make_unique<ProgramVideoEncoder>(rtc::scoped_refptr<XRTC_VopaVideoEncoderOpaque>(made),
                                                     format.name);
    }

private:
    const rtc::scoped_refptr<XRTC_VopaVideoEncoderFactoryOpaque> factory_;
    const std::unique_ptr<webrtc::VideoEncoderFactory> builtIn_ = webrtc::CreateBuiltinVideoEncoderFactory();
};

// Puts libwebrtc's questions about switching encoders to the program. Each answer is a format
// handle written through a pointer that starts null, so a callback that writes nothing hands
// TakeFormat a null.
class ProgramEncoderSelector final : public webrtc::VideoEncoderFactory::EncoderSelectorInterface {
public:
    explicit ProgramEncoderSelector(rtc::scoped_refptr<XRTC_VopaVideoEncoderSelectorOpaque> selector)
        : selector_(std::move(selector)) {}

    void OnCurrentEncoder(const webrtc::SdpVideoFormat& format) override {
        // Lives only for this call unless the callback takes a reference.
        auto current = Make<XRTC_SdpVideoFormatOpaque>(format);
        selector_->onCurrentEncoder.Invoke(current.get());
    }

    absl::optional<webrtc::SdpVideoFormat> OnAvailableBitrate(const webrtc::DataRate& rate) override {
        XRTC_SdpVideoFormatOpaque* answer = nullptr;
        // The available rate is passed in bits per second, the same unit as in SetRates.
        selector_->onAvailableBitrate.Invoke(rate.bps(), &answer);
        return TakeFormat(answer);
    }

    absl::optional<webrtc::SdpVideoFormat> OnResolutionChange(const webrtc::RenderResolution& resolution) override {
        XRTC_SdpVideoFormatOpaque* answer = nullptr;
        selector_->onResolutionChange.Invoke(resolution.Width(), resolution.Height(), &answer);
        return TakeFormat(answer);
    }

    absl::optional<webrtc::SdpVideoFormat> OnEncoderBroken() override {
        XRTC_SdpVideoFormatOpaque* answer = nullptr;
        selector_->onEncoderBroken.Invoke(&answer);
        return TakeFormat(answer);
    }

private:
    const rtc::scoped_refptr<XRTC_VopaVideoEncoderSelectorOpaque> selector_;
};

}  // namespace

// The returned factory holds its own reference to the program's factory object, so the callbacks
// remain reachable while libwebrtc uses it.
std::unique_ptr<webrtc::VideoEncoderFactory> MakeProgramVideoEncoderFactory(
    rtc::scoped_refptr<XRTC_VopaVideoEncoderFactoryOpaque> factory) {
    return std::make_unique<ProgramVideoEncoderFactory>(std::move(factory));
}

std::unique_ptr<webrtc::VideoEncoderFactory::EncoderSelectorInterface> MakeProgramEncoderSelector(
    rtc::scoped_refptr<XRTC_VopaVideoEncoderSelectorOpaque> selector) {
    return std::make_unique<ProgramEncoderSelector>(std::move(selector));
}

}  // namespace vopa::platform::xrtc

using vopa::platform::xrtc::Fail;
using vopa::platform::xrtc::HandOver;
using vopa::platform::xrtc::Make;

extern "C" {

XRTC_VopaVideoEncoderFactoryOpaque* XRTC_VopaVideoEncoderFactory_Create(void*) {
    return HandOver(Make<XRTC_VopaVideoEncoderFactoryOpaque>());
}

int32_t XRTC_VopaVideoEncoderFactory_GetNumBuiltInSupportedVideoFormats(void) {
    return static_cast<int32_t>(webrtc::CreateBuiltinVideoEncoderFactory()->GetSupportedFormats().size());
}

int32_t XRTC_VopaVideoEncoderFactory_GetBuiltInSupportedVideoFormats(int32_t count,
                                                                     XRTC_SdpVideoFormatOpaque** formats) {
    // Queries a fresh built-in factory, as the count above does, so the program's own formats are
    // not part of the list.
    return vopa::platform::xrtc::HandOverFormats(webrtc::CreateBuiltinVideoEncoderFactory()->GetSupportedFormats(),
                                                 count, formats);
}

// Null means that nothing was registered because the handle or the function was missing. This
// holds for the encoder and selector registrations below too.
void* XRTC_AddCallback_VopaVideoEncoderFactory_OnGetSupportedFormats(
    XRTC_VopaVideoEncoderFactoryOpaque* factory, void* context,
    XRTC_VopaVideoEncoderFactory_OnGetSupportedFormats_Fn function) {
    return factory && function ? factory->onGetSupportedFormats.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_VopaVideoEncoderFactory_OnCreateVideoEncoder(
    XRTC_VopaVideoEncoderFactoryOpaque* factory, void* context,
    XRTC_VopaVideoEncoderFactory_OnCreateVideoEncoder_Fn function) {
    return factory && function ? factory->onCreateVideoEncoder.Register(context, function) : nullptr;
}

XRTC_VopaVideoEncoderOpaque* XRTC_VopaVideoEncoder_Create(void*) {
    return HandOver(Make<XRTC_VopaVideoEncoderOpaque>());
}

XRTC_ErrorOpaque* XRTC_VopaVideoEncoder_Encoded(XRTC_VopaVideoEncoderOpaque* encoder,
                                                const XRTC_VideoEncoder_EncodedImage* image) {
    // Both pointers are checked here, since Encoded takes the image by reference and cannot test
    // for null itself.
    if (!encoder || !image) return Fail("no encoder or image");
    return encoder->Encoded(*image);
}

void* XRTC_AddCallback_VopaVideoEncoder_InitEncode(XRTC_VopaVideoEncoderOpaque* encoder, void* context,
                                                   XRTC_VopaVideoEncoder_InitEncode_Fn function) {
    return encoder && function ? encoder->initEncode.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_VopaVideoEncoder_Encode(XRTC_VopaVideoEncoderOpaque* encoder, void* context,
                                               XRTC_VopaVideoEncoder_Encode_Fn function) {
    return encoder && function ? encoder->encode.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_VopaVideoEncoder_SetRates(XRTC_VopaVideoEncoderOpaque* encoder, void* context,
                                                 XRTC_VopaVideoEncoder_SetRates_Fn function) {
    return encoder && function ? encoder->setRates.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_VopaVideoEncoder_Release(XRTC_VopaVideoEncoderOpaque* encoder, void* context,
                                                XRTC_VopaVideoEncoder_Event_Fn function) {
    return encoder && function ? encoder->release.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_VopaVideoEncoder_OnWebrtcDone(XRTC_VopaVideoEncoderOpaque* encoder, void* context,
                                                     XRTC_VopaVideoEncoder_Event_Fn function) {
    return encoder && function ? encoder->onWebrtcDone.Register(context, function) : nullptr;
}

XRTC_VopaVideoEncoderSelectorOpaque* XRTC_VopaVideoEncoderSelector_Create(void*) {
    return HandOver(Make<XRTC_VopaVideoEncoderSelectorOpaque>());
}

void* XRTC_AddCallback_VopaVideoEncoderSelector_OnCurrentEncoder(
    XRTC_VopaVideoEncoderSelectorOpaque* selector, void* context,
    XRTC_VopaVideoEncoderSelector_OnCurrentEncoder_Fn function) {
    return selector && function ? selector->onCurrentEncoder.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_VopaVideoEncoderSelector_OnAvailableBitrate(
    XRTC_VopaVideoEncoderSelectorOpaque* selector, void* context,
    XRTC_VopaVideoEncoderSelector_OnAvailableBitrate_Fn function) {
    return selector && function ? selector->onAvailableBitrate.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_VopaVideoEncoderSelector_OnResolutionChange(
    XRTC_VopaVideoEncoderSelectorOpaque* selector, void* context,
    XRTC_VopaVideoEncoderSelector_OnResolutionChange_Fn function) {
    return selector && function ? selector->onResolutionChange.Register(context, function) : nullptr;
}

// This callback receives no input beyond its context, just the place to write the format to switch
// to.
void* XRTC_AddCallback_VopaVideoEncoderSelector_OnEncoderBroken(
    XRTC_VopaVideoEncoderSelectorOpaque* selector, void* context,
    XRTC_VopaVideoEncoderSelector_OnEncoderBroken_Fn function) {
    return selector && function ? selector->onEncoderBroken.Register(context, function) : nullptr;
}

}
