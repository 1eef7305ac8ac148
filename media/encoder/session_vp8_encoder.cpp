/*
 * Builds a VP8 encoder together with the control that steers it, attaching that control to the
 * session's before the encoder takes it.
 */
#include "media/encoder/session_vp8_encoder.h"

#include "media/encoder/rtc_video_encoder_control.h"
#include "media/encoder/rtc_vp8_encoder.h"

namespace vopa {

std::unique_ptr<webrtc::VideoEncoder> MakeSessionVP8Encoder(const std::shared_ptr<LogComponent>& log,
                                                            const std::shared_ptr<RtcControl>& control,
                                                            int32_t maxThreads) {
    auto encoderControl = std::make_shared<RtcVideoEncoderControl>(log);
    encoderControl->SetControl(control);
    // Moving keeps no reference here, so ending the encoder can end its control too.
    return std::make_unique<RtcVP8Encoder>(log, std::move(encoderControl), maxThreads);
}

}  // namespace vopa
