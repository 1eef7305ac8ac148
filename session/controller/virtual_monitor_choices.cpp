/*
 * Turns the local screens and the settings into what a host is asked for: a number of virtual
 * monitors, the sizes to choose modes from, and one mode list repeated per monitor. The functions
 * share no state, and a count from the first can go straight to the last, which takes a negative
 * one as zero.
 */
#include "session/controller/virtual_monitor_choices.h"

#include <algorithm>

namespace vopa {
namespace {

Size SizeOf(const QSize& size) { return {size.width(), size.height()}; }

}  // namespace

int32_t VirtualMonitorCount(bool useVirtualMonitors, int32_t wanted, std::size_t localScreens) {
    if (!useVirtualMonitors) return 0;
    // The cap works on the upper side only: 7 becomes 4, while -1 stays -1 and is not mistaken for
    // the 0 that stands for the local screens.
    const int32_t count = std::min(kMaxVirtualMonitors, wanted);
    return count == 0 ? static_cast<int32_t>(localScreens) : count;
}

std::vector<ResolutionSource> ResolutionCandidates(const std::vector<ScreenArea>& screens,
                                                   const std::optional<QSize>& fixedSize,
                                                   const std::vector<std::pair<int32_t, int32_t>>& storedSizes) {
    std::vector<ResolutionSource> sources;
    // The order is kept in the result: screens, fixed size, stored sizes. Only the screens are
    // marked for deriving further sizes.
    for (const ScreenArea& screen : screens)
        sources.push_back({SizeOf(screen.geometry.size()), SizeOf(screen.available.size()), true});
    if (fixedSize) sources.push_back({SizeOf(*fixedSize), {}, false});
    for (const auto& [width, height] : storedSizes) sources.push_back({{width, height}, {}, false});
    return sources;
}

VirtualDisplaySet VirtualDisplayChoices(int32_t count, const std::vector<DisplayResolution>& choices) {
    std::vector<VirtualDisplayMode> modes;
    for (const DisplayResolution& choice : choices) modes.push_back({choice.width, choice.height, choice.refreshRate});
    // Clamped before the cast, since -1 as a size_t would ask for an enormous number of copies.
    return VirtualDisplaySet(static_cast<std::size_t>(std::max(count, 0)), modes);
}

}  // namespace vopa
