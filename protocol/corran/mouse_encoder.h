#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "proto/rtc/input.pb.h"
#include "protocol/rd_directional_info.h"

namespace vopa {

class LogComponent;

// Turns the viewer's mouse, pen and wheel input into the mouse events of a
// Corran host. A relative movement goes with the last absolute position.
class MouseEncoder {
public:
    // Bits of the mouse state word.
    static constexpr uint32_t kPressed = 0x1;
    static constexpr uint32_t kLeftButton = 0x4;
    static constexpr uint32_t kRightButton = 0x8;
    static constexpr uint32_t kMiddleButton = 0x10;
    static constexpr uint32_t kWheelUp = 0x20;
    static constexpr uint32_t kWheelDown = 0x40;
    static constexpr uint32_t kWheelLeft = 0x100;
    static constexpr uint32_t kWheelRight = 0x200;
    static constexpr uint32_t kRelative = 0x400;

    // A wheel step in the host's units; macOS hosts take half.
    static constexpr float kWheelStep = 40;
    static constexpr float kMacWheelStep = 20;

    explicit MouseEncoder(std::shared_ptr<LogComponent> log) : log_(std::move(log)) {}

    // `position` is a movement when `state` has kRelative.
    rtcproto::MouseEvent EncodeMouse(const std::array<double, 2>& position, uint32_t state,
                                     const RDDirectionalInfo& info, bool macHost);
    rtcproto::MouseEvent EncodeScroll(const std::array<double, 2>& amount, bool flag) const;

private:
    void SetPosition(rtcproto::MouseEvent& event) const;

    const std::shared_ptr<LogComponent> log_;
    std::array<double, 2> lastPosition_{0, 0};
};

}  // namespace vopa
