#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/display/menu_entry.h"

namespace vopa {

// "Auto" for 0 or less, else whole megabits: "60 mbps".
std::string FormatBandwidth(int bitsPerSecond);

// The frame-rate choices; `current` is the record's "MaxFrameRate" (its
// missing value when absent), none without a session: both count as 60.
std::vector<MenuEntry> BuildFrameRateMenu(std::optional<double> current);

// The bandwidth choices; `current` is the record's "MaxTargetBitrateBPS",
// none without a session, which checks nothing.
std::vector<MenuEntry> BuildBandwidthMenu(std::optional<int> current);

}  // namespace vopa
