#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "platform/rtc/rtc_message_data.h"

namespace vopa::platform {

class RtcMessageHandler;

// Matches every message id when clearing.
inline constexpr uint32_t MQID_ANY = std::numeric_limits<uint32_t>::max();

// One message as its handler receives it. A handler may move `data` out to
// keep it; otherwise it is destroyed once OnMessage returns.
struct RtcMessage {
    RtcMessageHandler* handler = nullptr;
    uint32_t messageId = 0;
    std::unique_ptr<RtcMessageData> data;
};

}  // namespace vopa::platform
