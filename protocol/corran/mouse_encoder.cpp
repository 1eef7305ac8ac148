/*
 * Translates a pointer position and a word of state bits into one protobuf mouse event. An
 * absolute move is remembered in lastPosition_, and later relative moves and scrolls are sent with
 * that position, so the order of calls matters. Positions go out twice, as clamped integers and as
 * exact doubles. Optional fields are set only when the input has a value for them, which lets the
 * receiver tell absent from zero.
 */
#include "protocol/corran/mouse_encoder.h"

#include <cmath>
#include <limits>
#include <optional>

#include "base/logging/log.h"

namespace vopa {
namespace {

// Toward zero, within the field's range: a position from outside the
// picture must not be undefined behaviour.
int32_t Truncated(double value) {
    // NaN has to be caught first: it fails both comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(value)) return 0;
    if (value <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (value >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// Values at or above kAbsent count as missing, and so does NaN, since its comparison is false.
bool Reported(double value) { return value < RDDirectionalInfo::kAbsent; }

void SetTabletDetail(rtcproto::MouseEvent& event, const RDDirectionalInfo& info) {
    event.set_device(info.type == 1 ? rtcproto::MouseEvent::DEVICE_TABLET : rtcproto::MouseEvent::DEVICE_MOUSE);
    // Tilt is sent whole or not at all: one absent component drops both. The location below
    // follows the same rule for its three.
    if (Reported(info.tilt[0]) && Reported(info.tilt[1])) {
        event.mutable_tilt()->set_x(info.tilt[0]);
        event.mutable_tilt()->set_y(info.tilt[1]);
    }
    if (Reported(info.tableLocation[0]) && Reported(info.tableLocation[1]) && Reported(info.tableLocation[2])) {
        event.mutable_tablet_location()->set_x(info.tableLocation[0]);
        event.mutable_tablet_location()->set_y(info.tableLocation[1]);
        event.mutable_tablet_location()->set_z(info.tableLocation[2]);
    }
    if (Reported(info.pressure)) event.set_pressure(info.pressure);
    if (Reported(info.rotation)) event.set_rotation(info.rotation);
    // Here -1 marks a missing value, so a mask of 0 is still sent as a real value.
    if (info.deviceId != -1) event.set_device_id(static_cast<uint32_t>(info.deviceId));
    if (info.buttonMask != -1) event.set_button_mask(static_cast<uint32_t>(info.buttonMask));
    if (info.capabilityMask != -1) event.set_capability_mask(static_cast<uint32_t>(info.capabilityMask));
    // The range is checked before the cast, so a number outside 1 to 2 leaves the field unset.
    if (info.proximity == 1 || info.proximity == 2)
        event.set_proximity(static_cast<rtcproto::MouseEvent::Proximity>(info.proximity));
    if (info.pointerType >= 1 && info.pointerType <= 3)
        event.set_tablet_pointer_type(static_cast<rtcproto::MouseEvent::TabletPointerType>(info.pointerType));
}

}  // namespace

void MouseEncoder::SetPosition(rtcproto::MouseEvent& event) const {
    event.set_x(Truncated(lastPosition_[0]));
    event.set_y(Truncated(lastPosition_[1]));
    event.mutable_position()->set_x(lastPosition_[0]);
    event.mutable_position()->set_y(lastPosition_[1]);
}

rtcproto::MouseEvent MouseEncoder::EncodeMouse(const std::array<double, 2>& position, uint32_t state,
                                               const RDDirectionalInfo& info, bool macHost) {
    rtcproto::MouseEvent event;
    if (state & kRelative) {
        event.set_delta_x(Truncated(position[0]));
        event.set_delta_y(Truncated(position[1]));
        event.mutable_delta()->set_x(position[0]);
        event.mutable_delta()->set_y(position[1]);
    } else {
        lastPosition_ = position;
    }
    // This comes after the branch so that an absolute move reports its new position, while a
    // relative one repeats the old.
    SetPosition(event);

    // One button an event; a later bit wins.
    std::optional<rtcproto::MouseEvent::Button> button;
    if (state & kLeftButton) button = rtcproto::MouseEvent::BUTTON_LEFT;
    if (state & kRightButton) button = rtcproto::MouseEvent::BUTTON_RIGHT;
    // With 0x4 | 0x10 the left button is chosen first and then replaced by the middle one.
    if (state & kMiddleButton) button = rtcproto::MouseEvent::BUTTON_MIDDLE;
    if (button) {
        event.set_button(*button);
        event.set_pressed(state & kPressed);
    }

    const float step = macHost ? kMacWheelStep : kWheelStep;
    // Down is tested before up, so 0x20 | 0x40 gives -40 for a host that is not a Mac. Both wheel
    // fields are set even when they are 0.
    event.set_wheel_y((state & kWheelDown) ? -step : (state & kWheelUp) ? step : 0);
    event.set_wheel_x((state & kWheelLeft) ? -step : (state & kWheelRight) ? step : 0);

    SetTabletDetail(event, info);
    VOPA_LOG_TRACE(log_, "Sending Directional Info:{}", info.ToString());
    return event;
}

rtcproto::MouseEvent MouseEncoder::EncodeScroll(const std::array<double, 2>& amount, bool flag) const {
    rtcproto::MouseEvent event;
    SetPosition(event);
    event.set_wheel_x(static_cast<float>(amount[0]));
    event.set_wheel_y(static_cast<float>(amount[1]));
    event.set_scroll_flag(flag);
    return event;
}

}  // namespace vopa
