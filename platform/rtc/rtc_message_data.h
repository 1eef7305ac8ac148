#pragma once

namespace vopa::platform {

// Base of the data a message carries to its handler. The message owns it:
// data is destroyed after delivery, or at once when its message is cleared
// or dropped by a thread that no longer runs tasks.
class RtcMessageData {
public:
    virtual ~RtcMessageData() = default;
};

}  // namespace vopa::platform
