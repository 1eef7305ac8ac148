/*
 * Assembles the VP8 decoder for a session: statistics tied to the session's control go into the
 * decoder, which then owns them.
 */
#include "media/decoder/session_vp8_decoder.h"

#include "media/decoder/rtc_video_decoder_control.h"
#include "media/decoder/rtc_vp8_decoder.h"

namespace vopa {

std::unique_ptr<webrtc::VideoDecoder> MakeSessionVP8Decoder(const std::shared_ptr<LogComponent>& log,
                                                            const std::shared_ptr<RtcControl>& control,
                                                            const std::shared_ptr<BitmapStorageFactory>& storages,
                                                            std::optional<int32_t> threadLimit) {
    auto stats = std::make_shared<RtcVideoDecoderControl>(log);
    stats->SetControl(control);
    auto decoder = std::make_unique<RtcVP8Decoder>(log, std::move(stats), storages);
    // Tests for presence, not for a positive value, so a limit of 0 also turns serialising on.
    // Both fields are set before the decoder is handed out; without a limit its defaults stay.
    if (threadLimit) {
        decoder->serializeDecoding = true;
        decoder->maxThreads = *threadLimit;
    }
    return decoder;
}

}  // namespace vopa
