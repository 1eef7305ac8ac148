/*
 * Lets a decoder written by the program serve as a libwebrtc VideoDecoder. The factory adapter
 * asks the program for a decoder through a callback slot and falls back to the built-in factory;
 * the decoder adapter it returns forwards configure, decode and release calls to the program's
 * slots. Pictures travel the other way, through XRTC_VopaVideoDecoder_Decoded, to the callback
 * libwebrtc registered. Both directions meet in the decoder object, whose mutex guards that
 * callback and the decoder info.
 */
#include "platform/xrtc/video_decoder.h"

#include <cstring>

#include "api/video/encoded_image.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "platform/xrtc/data_buffer.h"
#include "platform/xrtc/string.h"
#include "platform/xrtc/video_frame.h"
#include "rtc_base/copy_on_write_buffer.h"

void XRTC_VopaVideoDecoderOpaque::SetInfo(const XRTC_VideoDecoder_Info& info) {
    std::lock_guard lock(mutex_);
    // strnlen stops at the end of the field, so a name that fills it without a terminator is taken
    // whole and nothing beyond it is read.
    info_.implementation_name =
        std::string(info.implementation_name, strnlen(info.implementation_name, sizeof info.implementation_name));
    info_.is_hardware_accelerated = info.is_hardware_accelerated != 0;
}

webrtc::VideoDecoder::DecoderInfo XRTC_VopaVideoDecoderOpaque::Info() {
    std::lock_guard lock(mutex_);
    // Copied out under the lock, so a later SetInfo cannot change what the caller holds.
    return info_;
}

void XRTC_VopaVideoDecoderOpaque::SetCallback(webrtc::DecodedImageCallback* callback) {
    std::lock_guard lock(mutex_);
    callback_ = callback;
}

// Returns null once the picture has been passed on, otherwise an error handle for the caller.
XRTC_ErrorOpaque* XRTC_VopaVideoDecoderOpaque::Decoded(const XRTC_VideoFrame& record, int64_t decodeTimeMs) {
    absl::optional<webrtc::VideoFrame> frame = vopa::platform::xrtc::FrameOf(record);
    if (!frame) return vopa::platform::xrtc::Fail("frame without a buffer");
    // Held through the callback call below, so SetCallback(nullptr) in the adapter's destructor
    // waits for a delivery in progress. The mutex is not recursive: the callback must not come
    // back to this object's locking methods on the same thread.
    std::lock_guard lock(mutex_);
    if (!callback_) return vopa::platform::xrtc::Fail("the decoder is not in use");
    // The decode time is narrowed to 32 bits, and the last argument, the picture's QP, is left
    // unset.
    callback_->Decoded(*frame, absl::optional<int32_t>(static_cast<int32_t>(decodeTimeMs)), absl::nullopt);
    return nullptr;
}

namespace vopa::platform::xrtc {
namespace {

// The program's decoder as libwebrtc drives it.
class ProgramVideoDecoder final : public webrtc::VideoDecoder {
public:
    ProgramVideoDecoder(rtc::scoped_refptr<XRTC_VopaVideoDecoderOpaque> decoder, std::string codec)
        : decoder_(std::move(decoder)), codec_(std::move(codec)) {}
    ~ProgramVideoDecoder() override {
        // The callback is cleared before the program hears that libwebrtc is done. A picture that
        // arrives late then gets an error from Decoded instead of reaching a callback that may be
        // gone.
        decoder_->SetCallback(nullptr);
        decoder_->onWebrtcDone.Invoke();
    }

    bool Configure(const Settings& settings) override {
        XRTC_VideoDecoder_Settings record{};
        // The record starts zeroed and its last byte is never written, so the name stays
        // terminated; a longer one is cut.
        std::strncpy(record.codec_name, codec_.c_str(), sizeof record.codec_name - 1);
        // Both maximums are 0 when the settings carry no valid resolution.
        record.max_width = settings.max_render_resolution().Valid() ? settings.max_render_resolution().Width() : 0;
        record.max_height = settings.max_render_resolution().Valid() ? settings.max_render_resolution().Height() : 0;
        record.number_of_cores = settings.number_of_cores();
        // Configuration counts as failed unless the program's callback sets this to true.
        bool ready = false;
        decoder_->configure.Invoke(&record, &ready);
        return ready;
    }

    int32_t Decode(const webrtc::EncodedImage& image, bool missingFrames, int64_t renderTimeMs) override {
        // Copies the encoded bytes, so the handle does not depend on libwebrtc's image. The local
        // reference ends with this call; a program that decodes later must hold its own.
        auto data = Make<XRTC_DataBufferOpaque>(rtc::CopyOnWriteBuffer(image.data(), image.size()));
        XRTC_VideoDecoder_DecodeInfo info{};
        info.data = data.get();
        // The colour space is optional; without one the zeroed record keeps has_color_space at 0.
        if (const webrtc::ColorSpace* space = image.ColorSpace()) {
            info.has_color_space = 1;
            info.color_space = ColorSpaceRecord(*space);
        }
        info.encoded_width = image._encodedWidth;
        info.encoded_height = image._encodedHeight;
        info.render_time_ms = renderTimeMs;
        info.frame_type = static_cast<int32_t>(image._frameType);
        info.missing_frames = missingFrames ? 1 : 0;
        info.ntp_time_ms = image.ntp_time_ms_;
        info.capture_time_ms = image.capture_time_ms_;
        info.rtp_timestamp = image.Timestamp();
        // Starts as a failure, so a callback that leaves the result alone is reported as an error.
        XRTC_Video_ErrorCode result = XRTC_VIDEO_FAILED;
        decoder_->decode.Invoke(&info, &result);
        // A call that yields no picture is still a success for libwebrtc, since pictures arrive
        // through Decoded and not through this return value. Any other result becomes the general
        // codec error.
        switch (result) {
            case XRTC_VIDEO_DECODED:
            case XRTC_VIDEO_NO_PICTURE: return WEBRTC_VIDEO_CODEC_OK;
            default: return WEBRTC_VIDEO_CODEC_ERROR;
        }
    }

    int32_t RegisterDecodeCompleteCallback(webrtc::DecodedImageCallback* callback) override {
        decoder_->SetCallback(callback);
        return WEBRTC_VIDEO_CODEC_OK;
    }

    int32_t Release() override {
        // Only notifies the program; the registered callback stays in place until it is replaced
        // or the adapter is destroyed.
        decoder_->release.Invoke();
        return WEBRTC_VIDEO_CODEC_OK;
    }

    DecoderInfo GetDecoderInfo() const override { return decoder_->Info(); }

private:
    // Keeps the program's decoder object alive for as long as libwebrtc holds this adapter.
    const rtc::scoped_refptr<XRTC_VopaVideoDecoderOpaque> decoder_;
    const std::string codec_;
};

// Asks the program first when a decoder is wanted and keeps a built-in factory for the formats it
// declines.
class ProgramVideoDecoderFactory final : public webrtc::VideoDecoderFactory {
public:
    explicit ProgramVideoDecoderFactory(rtc::scoped_refptr<XRTC_VopaVideoDecoderFactoryOpaque> factory)
        : factory_(std::move(factory)) {}

    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override {
        return AskFormats(factory_->onGetSupportedFormats);
    }

    std::unique_ptr<webrtc::VideoDecoder> CreateVideoDecoder(const webrtc::SdpVideoFormat& format) override {
        auto asked = Make<XRTC_SdpVideoFormatOpaque>(format);
        XRTC_VopaVideoDecoderOpaque* made = nullptr;
        factory_->onCreateVideoDecoder.Invoke(asked.get(), &made);
        // A callback that leaves the pointer null declines the format, and the built-in factory is
        // asked for the same one.
        if (!made) return builtIn_->CreateVideoDecoder(format);
        // scoped_refptr adds a reference here and leaves the program's own untouched, so the
        // program still releases the one it holds. The format name is kept because Configure
        // reports it later.
        return std::make_unique<ProgramVideoDecoder>(rtc::scoped_refptr<XRTC_VopaVideoDecoderOpaque>(made),
                                                     format.name);
    }

private:
    const rtc::scoped_refptr<XRTC_VopaVideoDecoderFactoryOpaque> factory_;
    const std::unique_ptr<webrtc::VideoDecoderFactory> builtIn_ = webrtc::CreateBuiltinVideoDecoderFactory();
};

}  // namespace

// The returned factory shares ownership of the program's factory object, so its slots stay usable
// while libwebrtc holds it.
std::unique_ptr<webrtc::VideoDecoderFactory> MakeProgramVideoDecoderFactory(
    rtc::scoped_refptr<XRTC_VopaVideoDecoderFactoryOpaque> factory) {
    return std::make_unique<ProgramVideoDecoderFactory>(std::move(factory));
}

}  // namespace vopa::platform::xrtc

using vopa::platform::xrtc::Fail;
using vopa::platform::xrtc::HandOver;
using vopa::platform::xrtc::Make;

extern "C" {

XRTC_VopaVideoDecoderFactoryOpaque* XRTC_VopaVideoDecoderFactory_Create(void*) {
    return HandOver(Make<XRTC_VopaVideoDecoderFactoryOpaque>());
}

int32_t XRTC_VopaVideoDecoderFactory_GetNumBuiltInSupportedVideoFormats(void) {
    // The count and the list below come from separate built-in factories made for the call; the
    // count tells a caller how large an array to bring.
    return static_cast<int32_t>(webrtc::CreateBuiltinVideoDecoderFactory()->GetSupportedFormats().size());
}

int32_t XRTC_VopaVideoDecoderFactory_GetBuiltInSupportedVideoFormats(int32_t count,
                                                                     XRTC_SdpVideoFormatOpaque** formats) {
    return vopa::platform::xrtc::HandOverFormats(webrtc::CreateBuiltinVideoDecoderFactory()->GetSupportedFormats(),
                                                 count, formats);
}

// Returns null and registers nothing when the handle or the function is missing; the other
// registration functions here follow the same rule.
void* XRTC_AddCallback_VopaVideoDecoderFactory_OnGetSupportedFormats(
    XRTC_VopaVideoDecoderFactoryOpaque* factory, void* context,
    XRTC_VopaVideoDecoderFactory_OnGetSupportedFormats_Fn function) {
    return factory && function ? factory->onGetSupportedFormats.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_VopaVideoDecoderFactory_OnCreateVideoDecoder(
    XRTC_VopaVideoDecoderFactoryOpaque* factory, void* context,
    XRTC_VopaVideoDecoderFactory_OnCreateVideoDecoder_Fn function) {
    return factory && function ? factory->onCreateVideoDecoder.Register(context, function) : nullptr;
}

XRTC_VopaVideoDecoderOpaque* XRTC_VopaVideoDecoder_Create(void*) {
    return HandOver(Make<XRTC_VopaVideoDecoderOpaque>());
}

void XRTC_VopaVideoDecoder_SetDecoderInfo(XRTC_VopaVideoDecoderOpaque* decoder, const XRTC_VideoDecoder_Info* info) {
    if (decoder && info) decoder->SetInfo(*info);
}

XRTC_ErrorOpaque* XRTC_VopaVideoDecoder_Decoded(XRTC_VopaVideoDecoderOpaque* decoder, const XRTC_VideoFrame* frame,
                                                int64_t decode_time_ms, int32_t) {
    // Checked before the dereference below; the caller gets an error handle, not a silent return
    // as in SetDecoderInfo.
    if (!decoder || !frame) return Fail("no decoder or frame");
    return decoder->Decoded(*frame, decode_time_ms);
}

void* XRTC_AddCallback_VopaVideoDecoder_Configure(XRTC_VopaVideoDecoderOpaque* decoder, void* context,
                                                  XRTC_VopaVideoDecoder_Configure_Fn function) {
    return decoder && function ? decoder->configure.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_VopaVideoDecoder_Decode(XRTC_VopaVideoDecoderOpaque* decoder, void* context,
                                               XRTC_VopaVideoDecoder_Decode_Fn function) {
    return decoder && function ? decoder->decode.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_VopaVideoDecoder_Release(XRTC_VopaVideoDecoderOpaque* decoder, void* context,
                                                XRTC_VopaVideoDecoder_Event_Fn function) {
    return decoder && function ? decoder->release.Register(context, function) : nullptr;
}

void* XRTC_AddCallback_VopaVideoDecoder_OnWebrtcDone(XRTC_VopaVideoDecoderOpaque* decoder, void* context,
                                                     XRTC_VopaVideoDecoder_Event_Fn function) {
    return decoder && function ? decoder->onWebrtcDone.Register(context, function) : nullptr;
}

}
