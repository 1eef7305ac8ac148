/*
 * Feeds VP8 packets to one libvpx context and hands each picture on as a copy in a storage from
 * the factory. Init has to succeed before a packet can be decoded. DecodePacket then passes the
 * packet in, and TakeFrame asks the context for the picture, which CopyOut copies. All steps work
 * on the same context and none of them locks it, so callers must keep the calls from overlapping.
 */
#include "media/decoder/vp8_decode_core.h"

#include <algorithm>
#include <utility>

#include <vpx/vp8dx.h>
// VPX_DL_REALTIME, the deadline the decoder is given too.
#include <vpx/vpx_encoder.h>

#include "base/logging/log.h"
#include "base/system/cpu_info.h"
#include "media/external_memory_backed_frame.h"

namespace vopa {

Vp8DecodeCore::Vp8DecodeCore(std::shared_ptr<LogComponent> log, std::shared_ptr<BitmapStorageFactory> storages)
    : log_(std::move(log)), storages_(std::move(storages)) {}

Vp8DecodeCore::~Vp8DecodeCore() { Release(); }

bool Vp8DecodeCore::Init(int32_t maxThreads) {
    const auto cores = static_cast<int32_t>(CPUInfo::CoreCount());
    // Clamped to 0..cores: a maxThreads of 16 on 8 cores gives 8, and a negative one gives 0,
    // which keeps the unsigned cast below from turning it into a huge count.
    const int32_t threads = std::max(0, std::min(maxThreads, cores));
    log_->Log(40, "Using threads:{}, physical:{}, max:{}", threads, cores, maxThreads);
    Release();
    context_ = std::make_unique<vpx_codec_ctx_t>();
    vpx_codec_dec_cfg_t config{};
    config.threads = static_cast<unsigned>(threads);
    if (vpx_codec_dec_init(context_.get(), vpx_codec_vp8_dx(), &config, 0) != VPX_CODEC_OK) return false;
    vp8_postproc_cfg_t postproc{};
    postproc.post_proc_flag = VP8_NOFILTERING;
    vpx_codec_control(context_.get(), VP8_SET_POSTPROC, &postproc);
    return true;
}

bool Vp8DecodeCore::Release() {
    if (!context_) return true;
    // A context whose init failed holds nothing for libvpx to destroy.
    if (context_->iface && vpx_codec_destroy(context_.get()) != VPX_CODEC_OK) return false;
    context_.reset();
    return true;
}

Vp8DecodeCore::Result Vp8DecodeCore::Decode(const uint8_t* data, size_t size, BitmapBuffer& frame) {
    return DecodePacket(data, size) ? TakeFrame(frame) : Result::kFailed;
}

bool Vp8DecodeCore::DecodePacket(const uint8_t* data, size_t size) {
    // A non-null context_ is not enough: it stays allocated after a failed Init, so iface is
    // tested as well.
    if (!context_ || !context_->iface ||
        vpx_codec_decode(context_.get(), data, static_cast<unsigned>(size), nullptr, VPX_DL_REALTIME) != VPX_CODEC_OK) {
        log_->Log(60, "Decoder error");
        return false;
    }
    return true;
}

Vp8DecodeCore::Result Vp8DecodeCore::TakeFrame(BitmapBuffer& frame) {
    // A null iterator makes libvpx start at its first picture. No picture is not an error, since a
    // packet may decode without one to show.
    vpx_codec_iter_t iterator = nullptr;
    const vpx_image_t* image = vpx_codec_get_frame(context_.get(), &iterator);
    if (!image) return Result::kNoPicture;
    return CopyOut(*image, frame) ? Result::kFrame : Result::kFailed;
}

bool Vp8DecodeCore::CopyOut(const vpx_image_t& image, BitmapBuffer& frame) {
    // The display size, not the allocated one, which libvpx may pad.
    const Size size{static_cast<int32_t>(image.d_w), static_cast<int32_t>(image.d_h)};
    std::shared_ptr<BitmapStorageInterface> storage = storages_->Create(PixelFormat::kI420, size, BitmapAlign{});
    if (!storage || !storage->GetI420()) {
        log_->Log(60, "No storage for a {}x{} frame", size.width, size.height);
        return false;
    }
    frame.SetStorage(std::move(storage));
    Planes planes;
    for (size_t plane = 0; plane < 3; ++plane) {
        planes.data[plane] = image.planes[plane];
        planes.stride[plane] = image.stride[plane];
    }
    // The wrapper only points at libvpx's planes, with their own strides, and those stay valid
    // only until the context is used again; it must not outlive this copy.
    frame.CopyFrom(BitmapBuffer(std::make_shared<ExternalMemoryBackedFrame>(size, PixelFormat::kI420, I420Access(planes))));
    return true;
}

}  // namespace vopa
