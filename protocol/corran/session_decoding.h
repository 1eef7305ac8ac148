#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "protocol/stream_info.h"

namespace vopa {
class BitmapStorageFactory;
class RtcPeerInterface;
class RtcSessionMedia;
}  // namespace vopa

namespace vopa::corran {

// Decoded pictures of the session in `storages`: the engine's decoder
// factory (rtcv2) and the VP8 decoder of the linked WebRTC (rtcv1) both
// write into them.
void SetUpDecoding(RtcSessionMedia& media, const std::shared_ptr<BitmapStorageFactory>& storages);

// The formats of the peer's decoder factory, or none when the back-end has
// no such factory (rtcv1).
std::optional<std::vector<LocalVideoDecoder>> LocalDecoders(RtcPeerInterface& peer);

}  // namespace vopa::corran
