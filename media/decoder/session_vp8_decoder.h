#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "api/video_codecs/video_decoder.h"
#include "media/bitmap_storage_factory.h"

namespace vopa {

class LogComponent;
class RtcControl;

// The VP8 decoder a session hands the linked WebRTC: decodes into the
// session's storages and reports its decode times to the session's control.
// A thread limit, when given, also turns on serialised decoding.
std::unique_ptr<webrtc::VideoDecoder> MakeSessionVP8Decoder(const std::shared_ptr<LogComponent>& log,
                                                            const std::shared_ptr<RtcControl>& control,
                                                            const std::shared_ptr<BitmapStorageFactory>& storages,
                                                            std::optional<int32_t> threadLimit);

}  // namespace vopa
