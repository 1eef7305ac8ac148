#pragma once

#include <QSize>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "protocol/stream_info.h"
#include "session/controller/local_screens.h"
#include "session/resolution_list.h"

namespace vopa {

// The most virtual monitors asked of a host.
inline constexpr int32_t kMaxVirtualMonitors = 4;

// How many virtual monitors to ask for: none unless `useVirtualMonitors`;
// `wanted` up to four, 0 meaning one per local screen; a negative number
// (an absent "NumberOfVirtualMonitors" too) none.
int32_t VirtualMonitorCount(bool useVirtualMonitors, int32_t wanted, std::size_t localScreens);

// The sizes offered to a virtual monitor come from: every local screen
// (whole and free area), the record's own size when it has one, and every
// stored window's size.
std::vector<ResolutionSource> ResolutionCandidates(const std::vector<ScreenArea>& screens,
                                                   const std::optional<QSize>& fixedSize,
                                                   const std::vector<std::pair<int32_t, int32_t>>& storedSizes);

// `count` copies of `choices` as the host is asked for them; none for 0 or less.
VirtualDisplaySet VirtualDisplayChoices(int32_t count, const std::vector<DisplayResolution>& choices);

}  // namespace vopa
