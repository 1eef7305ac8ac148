#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/xrtc/xrtc.h"

namespace vopa::pc2 {

// Asks a sender for the first negotiated codec named `name` (with exactly
// `channels` channels when given). False when none was negotiated.
bool RequestCodec(XRTC_RtpParameters& parameters, const std::string& name, std::optional<int32_t> channels);

}  // namespace vopa::pc2
