#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <vector>

#include <dav1d/dav1d.h>

#include "media/decoder/rtc_video_decoder_interface.h"

namespace vopa {

class LogComponent;

// AV1 through dav1d for the rtcv2 connection ("vopa.dav1d"). dav1d decodes
// straight into storages of the session's factory (its picture allocator
// is ours), so a picture is handed on without a copy.
class RtcDav1dDecoder final : public RtcVideoDecoderInterface {
public:
    RtcDav1dDecoder(const std::shared_ptr<LogComponent>& parentLog, std::shared_ptr<BitmapStorageFactory> storages,
                    int32_t maxThreads);
    ~RtcDav1dDecoder() override;

    bool Init() override;
    int32_t Decode(const XRTC_VideoDecoder_DecodeInfo* info) override;
    void Release() override;
    DecoderInfo ImplementationName() const override;

private:
    // dav1d's callbacks; they may run on dav1d's worker threads.
    static int AllocPicture(Dav1dPicture* picture, void* cookie);
    static void ReleasePicture(Dav1dPicture* picture, void* cookie);
    static void OnDav1dLog(void* cookie, const char* format, va_list arguments);

    const std::shared_ptr<LogComponent> log_;
    const int32_t maxThreads_;
    Dav1dContext* context_ = nullptr;
    const std::shared_ptr<BitmapStorageFactory> storages_;
};

// The AV1 family of the decoder factory.
class RtcDav1dDecoderFactory final : public RtcVideoDecoderFactory {
public:
    RtcDav1dDecoderFactory(std::shared_ptr<LogComponent> log, int32_t maxThreads);

    std::vector<SupportedCodec> SupportedCodecs() const override;
    std::unique_ptr<RtcVideoDecoderInterface> Create(const SupportedCodec& entry,
                                                     std::shared_ptr<BitmapStorageFactory> storages) override;

private:
    const std::shared_ptr<LogComponent> log_;
    const int32_t maxThreads_;
};

// The pixel format of a dav1d picture layout and depth; none for those no
// storage holds.
std::optional<PixelFormat> Dav1dPixelFormat(Dav1dPixelLayout layout, int bitsPerComponent);

}  // namespace vopa
