/*
 * Decodes AV1 with dav1d straight into storages from the session's factory. Init opens the context
 * and registers the static callbacks with this object as cookie, so Init must come before Decode.
 * Decode sends one packet, takes at most one picture and signals it through FrameDecoded. The
 * storage is shared: AllocPicture ties it to dav1d's picture, Decode adds the frame as an owner,
 * and ReleasePicture drops dav1d's share.
 */
#include "media/decoder/rtc_dav1d_decoder.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "base/logging/log.h"
#include "base/system/cpu_info.h"
#include "peer/xrtc/data_buffer.h"

namespace vopa {
namespace {

// dav1d's own allocator pads pictures to these.
constexpr int32_t kSizeAlignment = 128;
constexpr int32_t kStrideAlignment = DAV1D_PICTURE_ALIGNMENT;
constexpr size_t kLogLineBytes = 1024;

// Rounds up to the next multiple of 128 by integer division: 1080 gives 1207 / 128 = 9, so 1152,
// while 1920 is already a multiple and stays.
int32_t RoundUp(int32_t value) { return (value + kSizeAlignment - 1) / kSizeAlignment * kSizeAlignment; }

// Holds the storage of one picture for as long as dav1d refers to it.
struct PictureAllocation {
    std::shared_ptr<BitmapStorageInterface> storage;
};

// Gives nothing when the storage has no view of the asked format; AllocPicture then reports a
// failed allocation to dav1d.
std::optional<Planes> PlanesOfStorage(BitmapStorageInterface& storage, PixelFormat format) {
    switch (format) {
        case PixelFormat::kI420: return storage.GetI420() ? std::optional(PlanesOf(*storage.GetI420())) : std::nullopt;
        case PixelFormat::kI42010bit:
            return storage.GetI42010bit() ? std::optional(PlanesOf(*storage.GetI42010bit())) : std::nullopt;
        case PixelFormat::kI42012bit:
            return storage.GetI42012bit() ? std::optional(PlanesOf(*storage.GetI42012bit())) : std::nullopt;
        case PixelFormat::kI444: return storage.GetI444() ? std::optional(PlanesOf(*storage.GetI444())) : std::nullopt;
        case PixelFormat::kI44410bit:
            return storage.GetI44410bit() ? std::optional(PlanesOf(*storage.GetI44410bit())) : std::nullopt;
        case PixelFormat::kI44412bit:
            return storage.GetI44412bit() ? std::optional(PlanesOf(*storage.GetI44412bit())) : std::nullopt;
        default: return std::nullopt;
    }
}

// Called by dav1d when it is done with a packet's bytes. It drops the reference that Decode gave
// up with TakeHandle.
void ReleaseDataBuffer(const uint8_t*, void* handle) {
    XRTC_Object_Release(static_cast<XRTC_DataBufferOpaque*>(handle));
}

}  // namespace

std::optional<PixelFormat> Dav1dPixelFormat(Dav1dPixelLayout layout, int bitsPerComponent) {
    const bool is420 = layout == DAV1D_PIXEL_LAYOUT_I420;
    // Refuses the other layouts dav1d knows, monochrome and 4:2:2.
    if (!is420 && layout != DAV1D_PIXEL_LAYOUT_I444) return std::nullopt;
    switch (bitsPerComponent) {
        case 8: return is420 ? PixelFormat::kI420 : PixelFormat::kI444;
        case 10: return is420 ? PixelFormat::kI42010bit : PixelFormat::kI44410bit;
        case 12: return is420 ? PixelFormat::kI42012bit : PixelFormat::kI44412bit;
        default: return std::nullopt;
    }
}

RtcDav1dDecoder::RtcDav1dDecoder(const std::shared_ptr<LogComponent>& parentLog,
                                 std::shared_ptr<BitmapStorageFactory> storages, int32_t maxThreads)
    : log_(parentLog->CreateChild("rtc.vdec_dav1d")), maxThreads_(maxThreads), storages_(std::move(storages)) {}

RtcDav1dDecoder::~RtcDav1dDecoder() { Release(); }

bool RtcDav1dDecoder::Init() {
    const auto cores = static_cast<int32_t>(CPUInfo::CoreCount());
    // With a maximum of 4 on 16 cores this gives 4. A maximum of zero or less gives 0, which lets
    // dav1d choose the number itself.
    const int32_t threads = std::max(0, std::min(maxThreads_, cores));
    log_->Log(40, "Using threads:{}, physical:{}, max:{}", threads, cores, maxThreads_);
    // Closes the context of an earlier Init; dav1d_open would overwrite the pointer and leak it.
    Release();
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    settings.n_threads = threads;
    // Keeps dav1d from holding frames back for frame threading, so a picture can come out right
    // after its packet.
    settings.max_frame_delay = 1;
    settings.operating_point = 31;
    // Asks for the highest spatial layer alone instead of one picture per layer.
    settings.all_layers = 0;
    settings.allocator.cookie = this;
    settings.allocator.alloc_picture_callback = &AllocPicture;
    settings.allocator.release_picture_callback = &ReleasePicture;
    settings.logger.cookie = this;
    settings.logger.callback = &OnDav1dLog;
    return dav1d_open(&context_, &settings) == 0;
}

void RtcDav1dDecoder::Release() {
    // dav1d_close also sets the pointer to null, so a second Release does nothing and Decode fails
    // until the next Init.
    if (context_) dav1d_close(&context_);
}

int32_t RtcDav1dDecoder::Decode(const XRTC_VideoDecoder_DecodeInfo* info) {
    if (!context_ || !info || !info->data) return XRTC_VIDEO_FAILED;
    xrtc::DataBuffer data(info->data, true);
    Dav1dData packet{};
    const size_t size = data.GetSize();
    const uint8_t* bytes = data.GetData();
    // dav1d refuses an empty packet, and would then never free the reference.
    if (size == 0 || dav1d_data_wrap(&packet, bytes, size, &ReleaseDataBuffer, data.get()) != 0) {
        log_->Log(60, "Could not send data: {}", DAV1D_ERR(EINVAL));
        return XRTC_VIDEO_FAILED;
    }
    // From here dav1d releases the reference when it is done with the bytes.
    data.TakeHandle();
    int32_t result = XRTC_VIDEO_FAILED;
    // Try-again results only mean dav1d holds a picture back or wants one
    // taken first: no failure.
    int sent = dav1d_send_data(context_, &packet);
    Dav1dPicture picture{};
    // A picture is asked for even if dav1d refused the packet with EAGAIN, because taking one
    // makes room. After any other error `got` just repeats that error.
    const int got = sent == 0 || sent == DAV1D_ERR(EAGAIN) ? dav1d_get_picture(context_, &picture) : sent;
    // Offers the packet again once a picture was taken. A picture that this second send completes
    // is left for a later Decode.
    if (sent == DAV1D_ERR(EAGAIN) && got == 0 && packet.sz > 0) sent = dav1d_send_data(context_, &packet);
    if (sent != 0 && sent != DAV1D_ERR(EAGAIN)) {
        log_->Log(60, "Could not send data: {}", sent);
        // The second send may fail after a picture was taken; that picture must still be given
        // back.
        if (got == 0) dav1d_picture_unref(&picture);
    } else if (got == DAV1D_ERR(EAGAIN)) {
        result = XRTC_VIDEO_NO_PICTURE;
    } else if (got != 0) {
        log_->Log(60, "Get picture failed: {}", got);
    } else if (picture.p.bpc != 8 && picture.p.bpc != 10 && picture.p.bpc != 12) {
        log_->Log(60, "Unhandled bitdepth: {}", picture.p.bpc);
        dav1d_picture_unref(&picture);
    } else if (picture.p.layout != DAV1D_PIXEL_LAYOUT_I420 && picture.p.layout != DAV1D_PIXEL_LAYOUT_I444) {
        log_->Log(60, "Unhandled layout: {}", static_cast<int>(picture.p.layout));
        dav1d_picture_unref(&picture);
    } else {
        const auto* allocation = static_cast<const PictureAllocation*>(picture.allocator_data);
        // The frame has to share the storage before the unref below, which may delete the
        // PictureAllocation. Its rectangle is the real picture size, for example 1920x1080 within
        // a storage of 1920x1152.
        BitmapBuffer frame(allocation->storage, Rect{0, 0, picture.p.w, picture.p.h});
        dav1d_picture_unref(&picture);
        FrameDecoded(*info, frame);
        result = XRTC_VIDEO_DECODED;
    }
    // Does nothing if dav1d took the whole packet; otherwise it gives up the remaining bytes and
    // their reference.
    dav1d_data_unref(&packet);
    return result;
}

RtcVideoDecoderInterface::DecoderInfo RtcDav1dDecoder::ImplementationName() const {
    return {std::string(kDecoderDav1d), false};
}

int RtcDav1dDecoder::AllocPicture(Dav1dPicture* picture, void* cookie) {
    auto& decoder = *static_cast<RtcDav1dDecoder*>(cookie);
    const Size size{RoundUp(picture->p.w), RoundUp(picture->p.h)};
    // Dav1dPixelFormat would refuse these depths too; testing them first lets the log tell a bad
    // depth from a bad layout.
    if (picture->p.bpc != 8 && picture->p.bpc != 10 && picture->p.bpc != 12) {
        decoder.log_->Log(60, "Unknown bit depth: {}", picture->p.bpc);
        return DAV1D_ERR(ENOMEM);
    }
    const std::optional<PixelFormat> format = Dav1dPixelFormat(picture->p.layout, picture->p.bpc);
    if (!format) {
        decoder.log_->Log(60, "unknown pixel layout: {}", static_cast<int>(picture->p.layout));
        return DAV1D_ERR(ENOMEM);
    }
    std::shared_ptr<BitmapStorageInterface> storage =
        decoder.storages_->Create(*format, size, BitmapAlign{kStrideAlignment, 0});
    const std::optional<Planes> planes = storage ? PlanesOfStorage(*storage, *format) : std::nullopt;
    if (!planes) {
        decoder.log_->Log(60, "No storage for format {} of {}x{}", static_cast<int>(*format), size.width, size.height);
        return DAV1D_ERR(ENOMEM);
    }
    for (size_t plane = 0; plane < 3; ++plane) picture->data[plane] = planes->data[plane];
    // dav1d has one stride for luma and one for both chroma planes, so the storage's two chroma
    // planes must share theirs.
    picture->stride[0] = planes->stride[0];
    picture->stride[1] = planes->stride[1];
    picture->allocator_data = new PictureAllocation{std::move(storage)};
    return 0;
}

void RtcDav1dDecoder::ReleasePicture(Dav1dPicture* picture, void*) {
    for (auto& plane : picture->data) plane = nullptr;
    // Ends dav1d's share only; a frame that was handed on keeps the storage alive.
    delete static_cast<PictureAllocation*>(picture->allocator_data);
    picture->allocator_data = nullptr;
}

void RtcDav1dDecoder::OnDav1dLog(void* cookie, const char* format, va_list arguments) {
    auto& decoder = *static_cast<RtcDav1dDecoder*>(cookie);
    char text[kLogLineBytes];
    // Longer messages are cut to 1023 characters and a terminator; a formatting error drops the
    // message.
    if (std::vsnprintf(text, sizeof text, format, arguments) < 0) return;
    decoder.log_->Log(60, "Dav1d log: {}", std::string(text));
}

RtcDav1dDecoderFactory::RtcDav1dDecoderFactory(std::shared_ptr<LogComponent> log, int32_t maxThreads)
    : log_(std::move(log)), maxThreads_(maxThreads) {}

std::vector<RtcVideoDecoderFactory::SupportedCodec> RtcDav1dDecoderFactory::SupportedCodecs() const {
    return {{kVideoCodecAV1, 1, std::string(kDecoderDav1d)}};
}

std::unique_ptr<RtcVideoDecoderInterface> RtcDav1dDecoderFactory::Create(
    const SupportedCodec& entry, std::shared_ptr<BitmapStorageFactory> storages) {
    // Goes by the implementation name alone. The decoder made below has no context yet, so its
    // Decode fails until Init succeeds.
    if (entry.implementation != kDecoderDav1d) return nullptr;
    return std::make_unique<RtcDav1dDecoder>(log_, std::move(storages), maxThreads_);
}

}  // namespace vopa
