/*
 * Plugs a VP8 encoder and decoder built on libvpx into the library's custom video codec factories.
 * Raw pictures travel as TestFrame objects inside native frame buffers, both into the encoder and
 * out of the decoder, and are deleted together with their buffer. A factory callback creates a
 * codec object on the heap and gives the library its handle; the object deletes itself when the
 * library reports that it is done. The codecs count their creation, end and frames in a
 * Vp8CodecLog held by reference, so the log must outlive them.
 */
#include "platform/testing/xrtc_vp8.h"

#include <vpx/vp8cx.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <vpx/vpx_encoder.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace vopa::platform::testing {

// Counted across the whole process: `made` minus `deleted` is the number of frames alive, which
// lets a test check that no buffer is still held. They are atomic, so frames can come and go on
// different threads.
std::atomic<int64_t> TestFrame::made{0};
std::atomic<int64_t> TestFrame::deleted{0};

// Holds I420 planes without padding, with chroma halved and rounded up so that odd sizes keep
// their last column and row. A 5 by 3 frame has 15 luma bytes and 3 * 2 = 6 in each chroma plane.
// `v` takes its size from `u`, so `u` must be declared before it.
TestFrame::TestFrame(int32_t frameWidth, int32_t frameHeight)
    : width(frameWidth),
      height(frameHeight),
      y(static_cast<size_t>(frameWidth) * frameHeight),
      u(static_cast<size_t>((frameWidth + 1) / 2) * ((frameHeight + 1) / 2)),
      v(u.size()) {
    ++made;
}

TestFrame::~TestFrame() { ++deleted; }

// The caller owns the frame until it is passed to WrapTestFrame.
TestFrame* TestFrame::Solid(int32_t width, int32_t height, uint8_t luma) {
    auto* frame = new TestFrame(width, height);
    std::fill(frame->y.begin(), frame->y.end(), luma);
    // 128 is the neutral chroma value, so the picture is a plain grey whose brightness is `luma`.
    std::fill(frame->u.begin(), frame->u.end(), 128);
    std::fill(frame->v.begin(), frame->v.end(), 128);
    return frame;
}

// The 0.0 start value makes the sum a double, and an empty frame gives 0 instead of dividing by
// zero.
double TestFrame::MeanLuma() const {
    return y.empty() ? 0.0 : std::accumulate(y.begin(), y.end(), 0.0) / static_cast<double>(y.size());
}

// Takes ownership of `frame`, which must come from new, since the delete callback destroys it
// along with the native buffer. The caller receives one reference to the returned buffer and must
// release it.
XRTC_VideoFrameBufferOpaque* WrapTestFrame(TestFrame* frame) {
    XRTC_NativeVideoFrameBufferOpaque* native = XRTC_NativeVideoFrameBuffer_Create(nullptr);
    XRTC_NativeVideoFrameBuffer_SetUserData(native, frame);
    XRTC_AddCallback_NativeVideoFrameBuffer_OnDelete(native, frame,
                                                     [](void* context) { delete static_cast<TestFrame*>(context); });
    XRTC_NativeVideoFrameBuffer_SetResolution(native, frame->width, frame->height);
    XRTC_VideoFrameBufferOpaque* buffer = XRTC_NativeVideoFrameBuffer_ToVideoFrameBuffer(native);
    XRTC_Object_Release(native);
    return buffer;
}

// Returns null when the buffer is not a native one. The user data is cast unchecked, so native
// buffers that reach this must come from WrapTestFrame. The frame is borrowed: it stays valid only
// while the caller's buffer does.
TestFrame* TestFrameOf(XRTC_VideoFrameBufferOpaque* buffer) {
    XRTC_NativeVideoFrameBufferOpaque* native = XRTC_NativeVideoFrameBuffer_FromVideoFrameBuffer(buffer);
    if (!native) return nullptr;
    auto* frame = static_cast<TestFrame*>(XRTC_NativeVideoFrameBuffer_GetUserData(native));
    XRTC_Object_Release(native);
    return frame;
}

namespace {

// The caller receives the format with one reference; the name is no longer needed here once the
// format is made.
XRTC_SdpVideoFormatOpaque* Vp8Format() {
    XRTC_StringOpaque* name = XRTC_String_Create("VP8");
    XRTC_SdpVideoFormatOpaque* format = XRTC_SdpVideoFormat_Create(name, 0, nullptr, nullptr);
    XRTC_Object_Release(name);
    return format;
}

// `count` is the room in the array, so nothing is written when it is zero.
void ListVp8(void*, int32_t count, XRTC_SdpVideoFormatOpaque** formats) {
    if (count > 0) formats[0] = Vp8Format();
}

// libwebrtc numbers its RED and ULPFEC payload types after the decoder
// formats, and an answering receiver keeps its own numbers for the streams
// of the offer, so it never completes a frame of a RED-protected stream
// numbered otherwise; listing the built-in formats after VP8 gives it the
// numbers of a sender with built-in decoders.
void ListVp8ThenBuiltIn(void*, int32_t count, XRTC_SdpVideoFormatOpaque** formats) {
    if (count <= 0) return;
    formats[0] = Vp8Format();
    // The built-in formats get the slots that remain: with a count of 6, VP8 is in slot 0 and five
    // are left for slots 1 to 5.
    XRTC_VopaVideoDecoderFactory_GetBuiltInSupportedVideoFormats(count - 1, formats + 1);
}

// An exact, case-sensitive match on the name; format parameters play no part.
bool IsVp8(XRTC_SdpVideoFormatOpaque* format) {
    XRTC_StringOpaque* name = XRTC_SdpVideoFormat_GetName(format);
    const bool vp8 = std::strcmp(XRTC_String_GetData(name), "VP8") == 0;
    XRTC_Object_Release(name);
    return vp8;
}

// Deleted by the library's OnWebrtcDone, as a program's encoder is.
class Vp8Encoder {
public:
    // Must be created with new, because the done callback deletes the object. The callbacks
    // receive `this` as their context, and their registrations are kept for the destructor to
    // release.
    explicit Vp8Encoder(Vp8CodecLog& log) : log_(log), handle_(XRTC_VopaVideoEncoder_Create(this)) {
        ++log_.encoders;
        registrations_ = {
            XRTC_AddCallback_VopaVideoEncoder_InitEncode(handle_, this, &InitEncode),
            XRTC_AddCallback_VopaVideoEncoder_Encode(handle_, this, &Encode),
            XRTC_AddCallback_VopaVideoEncoder_Release(handle_, this, [](void* self) {
                static_cast<Vp8Encoder*>(self)->Close();
            }),
            XRTC_AddCallback_VopaVideoEncoder_OnWebrtcDone(handle_, this, [](void* self) {
                delete static_cast<Vp8Encoder*>(self);
            }),
        };
    }
    // Registrations go before the handle, so the callbacks that point at this object are withdrawn
    // first.
    ~Vp8Encoder() {
        Close();
        for (void* registration : registrations_) XRTC_Object_Release(registration);
        XRTC_Object_Release(handle_);
        ++log_.encodersDone;
    }
    XRTC_VopaVideoEncoderOpaque* handle() const { return handle_; }

private:
    // Can be called repeatedly: the flag ensures that a codec context is destroyed once, whether
    // by a release, a new configuration or the destructor.
    void Close() {
        if (open_) vpx_codec_destroy(&codec_);
        open_ = false;
    }

    static void InitEncode(void* context, const XRTC_VideoEncoder_Settings* settings, int32_t* result) {
        auto& self = *static_cast<Vp8Encoder*>(context);
        // The encoder can be initialised again, for example for a new size, so an earlier context
        // is destroyed before its storage is reused.
        self.Close();
        vpx_codec_enc_cfg_t config;
        vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &config, 0);
        config.g_w = static_cast<unsigned>(settings->width);
        config.g_h = static_cast<unsigned>(settings->height);
        // Ticks of the 90 kHz RTP video clock, so Encode can pass RTP timestamps as presentation
        // times unchanged.
        config.g_timebase = {1, 90000};
        // Without lookahead, a frame's output is available in the same Encode call that supplied
        // it.
        config.g_lag_in_frames = 0;
        config.rc_end_usage = VPX_CBR;
        // The start bitrate has a floor of 300 kbit/s: 100 becomes 300, while 800 is kept. The
        // value stays in force until the next InitEncode.
        config.rc_target_bitrate = static_cast<unsigned>(std::max(settings->start_bitrate_kbps, 300));
        config.g_error_resilient = VPX_ERROR_RESILIENT_DEFAULT;
        self.open_ = vpx_codec_enc_init(&self.codec_, vpx_codec_vp8_cx(), &config, 0) == VPX_CODEC_OK;
        *result = self.open_ ? XRTC_VIDEO_ENCODER_OK : XRTC_VIDEO_ENCODER_ERROR;
    }

    static void Encode(void* context, const XRTC_VideoFrame* frame, bool keyFrame, int32_t* result) {
        auto& self = *static_cast<Vp8Encoder*>(context);
        // Lets a test make encoding fail on demand, with a result code different from that of the
        // real errors below.
        if (self.log_.failEncodes) {
            *result = XRTC_VIDEO_ENCODER_FAILURE;
            return;
        }
        TestFrame* pixels = TestFrameOf(frame->buffer);
        // Needs a successful InitEncode and a frame made by WrapTestFrame; any other frame is
        // answered with an error.
        if (!self.open_ || !pixels) {
            *result = XRTC_VIDEO_ENCODER_ERROR;
            return;
        }
        vpx_image_t image;
        // Wraps the luma memory without copying, so `pixels` must stay alive through the encode
        // call; the frame's buffer sees to that.
        vpx_img_wrap(&image, VPX_IMG_FMT_I420, static_cast<unsigned>(pixels->width),
                     static_cast<unsigned>(pixels->height), 1, pixels->y.data());
        // The wrapper assumes that the three planes follow each other in one block. Here they are
        // separate vectors, so the chroma pointers and strides are set by hand; a width of 5 gives
        // a chroma stride of 3.
        image.planes[VPX_PLANE_U] = pixels->u.data();
        image.planes[VPX_PLANE_V] = pixels->v.data();
        image.stride[VPX_PLANE_Y] = pixels->width;
        image.stride[VPX_PLANE_U] = image.stride[VPX_PLANE_V] = (pixels->width + 1) / 2;
        // The duration of 3000 ticks is 1/30 second at 90 kHz. The library's request for a key
        // frame is passed on as a flag.
        if (vpx_codec_encode(&self.codec_, &image, frame->rtp_timestamp, 3000, keyFrame ? VPX_EFLAG_FORCE_KF : 0,
                             VPX_DL_REALTIME) != VPX_CODEC_OK) {
            *result = XRTC_VIDEO_ENCODER_ERROR;
            return;
        }
        vpx_codec_iter_t iterator = nullptr;
        while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&self.codec_, &iterator)) {
            // The encoder can also return packets that hold no picture data, such as statistics.
            if (packet->kind != VPX_CODEC_CX_FRAME_PKT) continue;
            // Copied because libvpx owns the packet memory and may reuse it on the next call to
            // the codec.
            XRTC_DataBufferOpaque* data = XRTC_DataBuffer_Create(packet->data.frame.sz);
            std::memcpy(XRTC_DataBuffer_GetData(data), packet->data.frame.buf, packet->data.frame.sz);
            XRTC_VideoEncoder_EncodedImage encoded{};
            encoded.data = data;
            encoded.rtp_timestamp = frame->rtp_timestamp;
            // Microseconds to whole milliseconds, rounding down: 1234567 becomes 1234.
            encoded.capture_time_ms = frame->timestamp_us / 1000;
            encoded.width = pixels->width;
            encoded.height = pixels->height;
            encoded.key_frame = (packet->data.frame.flags & VPX_FRAME_IS_KEY) != 0;
            encoded.qp = -1;
            XRTC_Object_Release(XRTC_VopaVideoEncoder_Encoded(self.handle_, &encoded));
            // Our reference to the data is held until the library has been given the image.
            XRTC_Object_Release(data);
            ++self.log_.framesEncoded;
        }
        *result = XRTC_VIDEO_ENCODER_OK;
    }

    Vp8CodecLog& log_;
    XRTC_VopaVideoEncoderOpaque* const handle_;
    std::vector<void*> registrations_;
    vpx_codec_ctx_t codec_{};
    bool open_ = false;
};

class Vp8Decoder {
public:
    // Follows the encoder's pattern: created with new, known to the library by its handle and
    // deleted by the done callback.
    explicit Vp8Decoder(Vp8CodecLog& log) : log_(log), handle_(XRTC_VopaVideoDecoder_Create(this)) {
        ++log_.decoders;
        XRTC_VideoDecoder_Info info{};
        std::strcpy(info.implementation_name, "libvpx pass-through");
        XRTC_VopaVideoDecoder_SetDecoderInfo(handle_, &info);
        registrations_ = {
            XRTC_AddCallback_VopaVideoDecoder_Configure(handle_, this, &Configure),
            XRTC_AddCallback_VopaVideoDecoder_Decode(handle_, this, &Decode),
            XRTC_AddCallback_VopaVideoDecoder_Release(handle_, this, [](void* self) {
                static_cast<Vp8Decoder*>(self)->Close();
            }),
            XRTC_AddCallback_VopaVideoDecoder_OnWebrtcDone(handle_, this, [](void* self) {
                delete static_cast<Vp8Decoder*>(self);
            }),
        };
    }
    ~Vp8Decoder() {
        Close();
        for (void* registration : registrations_) XRTC_Object_Release(registration);
        XRTC_Object_Release(handle_);
        ++log_.decodersDone;
    }
    XRTC_VopaVideoDecoderOpaque* handle() const { return handle_; }

private:
    void Close() {
        if (open_) vpx_codec_destroy(&codec_);
        open_ = false;
    }

    // The settings are not used, because a VP8 stream carries its picture size in its key frames.
    // As in the encoder, an earlier context is closed first so that the decoder can be configured
    // again.
    static void Configure(void* context, const XRTC_VideoDecoder_Settings*, bool* ready) {
        auto& self = *static_cast<Vp8Decoder*>(context);
        self.Close();
        self.open_ = vpx_codec_dec_init(&self.codec_, vpx_codec_vp8_dx(), nullptr, 0) == VPX_CODEC_OK;
        *ready = self.open_;
    }

    // The result starts as failed, becomes "no picture" once the data has been accepted, and
    // "decoded" when at least one picture comes out. Data that decodes without showing a picture
    // is therefore not an error.
    static void Decode(void* context, const XRTC_VideoDecoder_DecodeInfo* info, XRTC_Video_ErrorCode* result) {
        auto& self = *static_cast<Vp8Decoder*>(context);
        *result = XRTC_VIDEO_FAILED;
        // A call without an open codec is counted as a decode failure too, just like data that
        // libvpx rejects.
        if (!self.open_ ||
            vpx_codec_decode(&self.codec_, XRTC_DataBuffer_GetData(info->data),
                             static_cast<unsigned>(XRTC_DataBuffer_GetSize(info->data)), nullptr, 0) != VPX_CODEC_OK) {
            ++self.log_.decodeFailures;
            return;
        }
        *result = XRTC_VIDEO_NO_PICTURE;
        vpx_codec_iter_t iterator = nullptr;
        while (vpx_image_t* image = vpx_codec_get_frame(&self.codec_, &iterator)) {
            self.Deliver(*image, *info);
            *result = XRTC_VIDEO_DECODED;
        }
    }

    // Copies the picture out of libvpx's memory, which later decode calls may reuse, into a frame
    // that lives as long as its buffer.
    void Deliver(const vpx_image_t& image, const XRTC_VideoDecoder_DecodeInfo& info) {
        auto* frame = new TestFrame(static_cast<int32_t>(image.d_w), static_cast<int32_t>(image.d_h));
        const auto copyPlane = [&](int plane, std::vector<uint8_t>& to, int32_t width, int32_t height) {
            // Goes row by row because libvpx pads its rows, while TestFrame does not. With a width
            // of 320 and a stride of 384, row 2 is read from byte 768 and written to byte 640.
            for (int32_t row = 0; row < height; ++row) {
                std::memcpy(to.data() + static_cast<size_t>(row) * width,
                            image.planes[plane] + static_cast<ptrdiff_t>(row) * image.stride[plane], width);
            }
        };
        copyPlane(VPX_PLANE_Y, frame->y, frame->width, frame->height);
        copyPlane(VPX_PLANE_U, frame->u, (frame->width + 1) / 2, (frame->height + 1) / 2);
        copyPlane(VPX_PLANE_V, frame->v, (frame->width + 1) / 2, (frame->height + 1) / 2);
        XRTC_VideoFrame record{};
        record.rtp_timestamp = info.rtp_timestamp;
        record.ntp_time_ms = info.ntp_time_ms;
        record.has_color_space = info.has_color_space;
        record.color_space = info.color_space;
        // The buffer now owns `frame`. The one reference obtained here is released after delivery,
        // so the frame lives on only if the library keeps its own.
        record.buffer = WrapTestFrame(frame);
        record.processing_start_us = XRTC_VideoFrame_GetCurrentTimestampMicros();
        // Start and end are the same instant, so the reported processing time is zero and says
        // nothing about the real decoding time.
        record.processing_end_us = record.processing_start_us;
        XRTC_Object_Release(XRTC_VopaVideoDecoder_Decoded(handle_, &record, 0, 0));
        XRTC_Object_Release(record.buffer);
        ++log_.framesDecoded;
    }

    Vp8CodecLog& log_;
    XRTC_VopaVideoDecoderOpaque* const handle_;
    std::vector<void*> registrations_;
    vpx_codec_ctx_t codec_{};
    bool open_ = false;
};

}  // namespace

// The factory keeps no pointer to the encoders it creates; they leave through their own done
// callback.
Vp8EncoderFactory::Vp8EncoderFactory(Vp8CodecLog& log)
    : log_(log), handle_(XRTC_VopaVideoEncoderFactory_Create(this)) {
    registrations_ = {
        XRTC_AddCallback_VopaVideoEncoderFactory_OnGetSupportedFormats(handle_, this, &ListVp8),
        XRTC_AddCallback_VopaVideoEncoderFactory_OnCreateVideoEncoder(
            handle_, this,
            [](void* context, XRTC_SdpVideoFormatOpaque* format, XRTC_VopaVideoEncoderOpaque** encoder) {
                // For another format the output is left as the library set it, and no encoder is
                // made.
                if (!IsVp8(format)) return;
                *encoder = (new Vp8Encoder(static_cast<Vp8EncoderFactory*>(context)->log_))->handle();
            }),
    };
}

Vp8EncoderFactory::~Vp8EncoderFactory() {
    // The callbacks use the factory as their context, so they are withdrawn before the handle is
    // released.
    for (void* registration : registrations_) XRTC_Object_Release(registration);
    XRTC_Object_Release(handle_);
}

// Lists more formats than it can decode: the built-in ones are there for payload numbering.
Vp8DecoderFactory::Vp8DecoderFactory(Vp8CodecLog& log)
    : log_(log), handle_(XRTC_VopaVideoDecoderFactory_Create(this)) {
    registrations_ = {
        XRTC_AddCallback_VopaVideoDecoderFactory_OnGetSupportedFormats(handle_, this, &ListVp8ThenBuiltIn),
        XRTC_AddCallback_VopaVideoDecoderFactory_OnCreateVideoDecoder(
            handle_, this,
            [](void* context, XRTC_SdpVideoFormatOpaque* format, XRTC_VopaVideoDecoderOpaque** decoder) {
                // Formats other than VP8 get no decoder, even though ListVp8ThenBuiltIn offers
                // them. A test must therefore negotiate VP8 for its video to be decoded.
                if (!IsVp8(format)) return;
                *decoder = (new Vp8Decoder(static_cast<Vp8DecoderFactory*>(context)->log_))->handle();
            }),
    };
}

Vp8DecoderFactory::~Vp8DecoderFactory() {
    for (void* registration : registrations_) XRTC_Object_Release(registration);
    XRTC_Object_Release(handle_);
}

}  // namespace vopa::platform::testing
