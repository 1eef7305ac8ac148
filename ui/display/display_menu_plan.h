#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/monitor_info.h"
#include "ui/display/menu_entry.h"

namespace vopa {

// Capability bits of the remote server that the window's menus follow.
inline constexpr uint32_t kCapabilityPrivacyMode = 0x4;
inline constexpr uint32_t kCapabilityResolutionMatching = 0x20;
inline constexpr uint32_t kCapabilityVirtualDisplays = 0x400;
inline constexpr uint32_t kCapabilityAudioCaptureChoice = 0x4000;

inline constexpr char kAllDisplaysId[] = "all";
inline constexpr int kCycleDisplaysShortcutType = 13;
inline constexpr char kCycleDisplaysShortcut[] = "Ctrl+Shift+Right";

// What the display choices are made of: the record, the session state and
// the server's capabilities.
struct DisplayChoices {
    bool bitmapReady = false;
    bool windowPerMonitor = false;
    uint32_t capabilityBits = 0;
    int maxVirtualDisplays = 0;
    std::vector<MonitorInfo> monitors{};
    std::string selectedMonitorId{};  // the session's; empty or "all" for all displays
    std::string windowMonitorId{};  // the one this window shows
    bool matchScreenResolution = false;
    bool changeResolution = false;
    bool useVirtualMonitors = false;
    int numberOfVirtualMonitors = 0;
};

// The Displays menu (and the head-up menu's display choices).
std::vector<MenuEntry> BuildDisplaysMenu(const DisplayChoices& choices);

// The "Virtual Displays" submenu: empty without the capability.
std::vector<MenuEntry> BuildVirtualDisplaysMenu(const DisplayChoices& choices);

}  // namespace vopa
