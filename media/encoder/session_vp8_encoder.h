#pragma once

#include <cstdint>
#include <memory>

#include "api/video_codecs/video_encoder.h"

namespace vopa {

class LogComponent;
class RtcControl;

// The encoder a session hands the linked WebRTC: VP8 steered by an encoder
// control that is attached to the session's control and lives as long as
// the encoder.
std::unique_ptr<webrtc::VideoEncoder> MakeSessionVP8Encoder(const std::shared_ptr<LogComponent>& log,
                                                            const std::shared_ptr<RtcControl>& control,
                                                            int32_t maxThreads);

}  // namespace vopa
