#pragma once

#include <cstddef>
#include <vector>

#include "proto/rtc/session.pb.h"
#include "protocol/monitor_info.h"
#include "protocol/stream_info.h"

// The Corran messages of display layouts and virtual displays, and the
// host's displays as the session sees them.
namespace vopa::corran {

inline constexpr int32_t kPrimaryDisplay = 0x1;
inline constexpr int32_t kVirtualDisplay = 0x2;

MonitorInfo MonitorFromDisplay(const rtcproto::DisplayInfo& display);
// The wanted layout, to be adopted by the host.
rtcproto::SetDisplayMesg LayoutRequest(const std::vector<MonitorInfo>& layout);
// At most `modeLimit` modes a display.
rtcproto::VirtualDisplayControlMesg VirtualDisplayRequest(const VirtualDisplaySet& displays, size_t modeLimit);

}  // namespace vopa::corran
