#include "media/decoder/rtc_vp8_decoder.h"

#include <mutex>
#include <optional>
#include <utility>

#include "api/video/video_frame.h"
#include "base/logging/log.h"
#include "media/decoder/rtc_video_decoder_control.h"
#include "media/encoder/bitmap_video_frame_buffer.h"
#include "media/performance_counter.h"
#include "modules/video_coding/include/video_error_codes.h"

namespace vopa {

RtcVP8Decoder::RtcVP8Decoder(const std::shared_ptr<LogComponent>& sessionLog,
                             std::shared_ptr<RtcVideoDecoderControl> stats,
                             std::shared_ptr<BitmapStorageFactory> storages)
    : log_(sessionLog->CreateChild("rtc_vdec")), stats_(std::move(stats)), core_(log_, std::move(storages)) {}

RtcVP8Decoder::~RtcVP8Decoder() = default;

bool RtcVP8Decoder::Configure(const Settings&) { return core_.Init(maxThreads); }

int32_t RtcVP8Decoder::Decode(const webrtc::EncodedImage& image, bool, int64_t) {
    std::optional<std::lock_guard<std::mutex>> serialized;
    if (serializeDecoding) serialized.emplace(SerializedDecodes<RtcVP8Decoder>());
    stats_->decodeStart = PerformanceCounter();
    if (!core_.DecodePacket(image.data(), image.size())) return WEBRTC_VIDEO_CODEC_ERROR;
    stats_->OnDecodeEnd();
    BitmapBuffer frame;
    switch (core_.TakeFrame(frame)) {
        case Vp8DecodeCore::Result::kFrame: break;
        case Vp8DecodeCore::Result::kNoPicture: return WEBRTC_VIDEO_CODEC_NO_OUTPUT;
        case Vp8DecodeCore::Result::kFailed: return WEBRTC_VIDEO_CODEC_ERROR;
    }
    if (!callback_) return WEBRTC_VIDEO_CODEC_UNINITIALIZED;
    webrtc::VideoFrame decoded = webrtc::VideoFrame::Builder()
                                     .set_video_frame_buffer(BitmapVideoFrameBuffer::Create(std::move(frame)))
                                     .set_timestamp_rtp(image.Timestamp())
                                     .set_timestamp_ms(0)
                                     .set_rotation(webrtc::kVideoRotation_0)
                                     .build();
    decoded.set_ntp_time_ms(image.ntp_time_ms_);
    const int32_t handed = callback_->Decoded(decoded);
    if (handed != 0) log_->Log(60, "Decoder image callback failed");
    return handed;
}

int32_t RtcVP8Decoder::RegisterDecodeCompleteCallback(webrtc::DecodedImageCallback* callback) {
    callback_ = callback;
    return WEBRTC_VIDEO_CODEC_OK;
}

int32_t RtcVP8Decoder::Release() { return core_.Release() ? WEBRTC_VIDEO_CODEC_OK : WEBRTC_VIDEO_CODEC_MEMORY; }

}  // namespace vopa
