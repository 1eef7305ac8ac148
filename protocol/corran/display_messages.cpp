/*
 * Translates between the viewer's monitor and virtual-display structures and the protobuf messages
 * of the session. One function reads a host display, the other two build requests out of what the
 * viewer wants. They keep no state and depend on no order of calls.
 */
#include "protocol/corran/display_messages.h"

#include <algorithm>

namespace vopa::corran {

MonitorInfo MonitorFromDisplay(const rtcproto::DisplayInfo& display) {
    // Fields not set below, such as Scale, keep the defaults of MonitorInfo.
    MonitorInfo monitor;
    monitor.ID = display.id();
    monitor.Origin = {display.bounds().x(), display.bounds().y()};
    monitor.Size = {display.bounds().width(), display.bounds().height()};
    monitor.Primary = display.flags() & kPrimaryDisplay;
    monitor.Virtual = display.flags() & kVirtualDisplay;
    return monitor;
}

rtcproto::SetDisplayMesg LayoutRequest(const std::vector<MonitorInfo>& layout) {
    rtcproto::SetDisplayMesg request;
    for (const MonitorInfo& monitor : layout) {
        rtcproto::DisplayInfo& display = *request.add_displays();
        display.set_id(monitor.ID);
        rtcproto::Rect bounds;
        bounds.set_x(monitor.Origin.x);
        bounds.set_y(monitor.Origin.y);
        bounds.set_width(monitor.Size.width);
        bounds.set_height(monitor.Size.height);
        *display.mutable_bounds() = bounds;
        // Only the primary bit is written: a monitor with Virtual set still goes out with flags 0
        // or 1.
        display.set_flags(monitor.Primary ? kPrimaryDisplay : 0);
        *display.mutable_rect_4() = bounds;
        display.mutable_size()->set_width(monitor.Size.width);
        display.mutable_size()->set_height(monitor.Size.height);
        // Scale is a percentage here and a factor in the message: 150 becomes 1.5.
        display.set_scale(static_cast<float>(monitor.Scale) / 100.0f);
    }
    request.set_apply_layout(true);
    return request;
}

rtcproto::VirtualDisplayControlMesg VirtualDisplayRequest(const VirtualDisplaySet& displays, size_t modeLimit) {
    rtcproto::VirtualDisplayControlMesg request;
    // Taking the mutable field marks it present, so an empty set still yields a create request,
    // with no displays in it.
    auto& create = *request.mutable_create_displays();
    for (const auto& modes : displays) {
        auto& display = *create.add_displays();
        // Modes beyond the limit are dropped from the end. A display without modes keeps its
        // entry, so positions match those in `displays`.
        for (size_t i = 0; i < std::min(modes.size(), modeLimit); ++i) {
            auto& mode = *display.add_modes();
            mode.mutable_size()->set_width(modes[i].width);
            mode.mutable_size()->set_height(modes[i].height);
            mode.set_refresh_rate(static_cast<uint32_t>(modes[i].refreshRate));
        }
    }
    return request;
}

}  // namespace vopa::corran
