#pragma once

#include <string>
#include <vector>

namespace vopa {

// What choosing a menu entry does; the window carries it out.
enum class MenuChoice {
    kNone,
    kSingleWindow,
    kSeparateWindows,
    kMatchResolution,
    kCycleDisplays,
    kSelectDisplay,  // `monitorId`
    kNoVirtualDisplays,
    kVirtualDisplays,  // `value` displays, 0 as many as this PC has
    kFrameRate,  // `value` frames per second
    kBandwidth,  // `value` bits per second
    kAudioDevice,  // `deviceId`
};

// One entry of a menu as the widget-free builders describe it: the window
// only makes a QAction (or a separator, or a submenu) of it.
struct MenuEntry {
    enum class Kind { kAction, kSeparator, kSubmenu };

    static MenuEntry Separator() { return {.kind = Kind::kSeparator}; }

    Kind kind = Kind::kAction;
    std::string text{};
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
    std::string shortcut{};  // portable key-sequence text; empty for none
    int shortcutType = 0;  // the input profile's shortcut action; 0 for none
    std::string monitorId{};  // the "monitorid" of a display entry
    std::string deviceId{};  // the remote audio capture device of an audio entry
    MenuChoice choice = MenuChoice::kNone;
    double value = 0;
    std::vector<MenuEntry> children{};  // of a submenu

    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

}  // namespace vopa
