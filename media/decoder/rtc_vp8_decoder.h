#pragma once

#include <cstdint>
#include <memory>

#include "api/video_codecs/video_decoder.h"
#include "media/bitmap_storage_factory.h"
#include "media/decoder/vp8_decode_core.h"

namespace vopa {

class LogComponent;
class RtcVideoDecoderControl;

// VP8 through libvpx for the rtcv1 connection: the session makes one
// whenever the video engine asks for a decoder. Frames go on as native
// buffers over our own storages, so the renderer gets them uncopied.
class RtcVP8Decoder final : public webrtc::VideoDecoder {
public:
    RtcVP8Decoder(const std::shared_ptr<LogComponent>& sessionLog, std::shared_ptr<RtcVideoDecoderControl> stats,
                  std::shared_ptr<BitmapStorageFactory> storages);
    ~RtcVP8Decoder() override;

    // The settings are not read; false when libvpx could not be set up.
    bool Configure(const Settings& settings) override;
    int32_t Decode(const webrtc::EncodedImage& image, bool missingFrames, int64_t renderTimeMs) override;
    int32_t RegisterDecodeCompleteCallback(webrtc::DecodedImageCallback* callback) override;
    int32_t Release() override;

    bool serializeDecoding = false;
    int32_t maxThreads = 8;

private:
    const std::shared_ptr<LogComponent> log_;
    const std::shared_ptr<RtcVideoDecoderControl> stats_;
    webrtc::DecodedImageCallback* callback_ = nullptr;
    Vp8DecodeCore core_;
};

}  // namespace vopa
