/*
 * Builds the display menus as plain lists of entries from one DisplayChoices value, with no state
 * kept between calls. BuildDisplaysMenu adds the window modes, resolution matching, virtual
 * displays and cycling, then a choice per monitor when there are at least two. It nests the result
 * of BuildVirtualDisplaysMenu, which can also be called alone.
 */
#include "ui/display/display_menu_plan.h"

#include <fmt/format.h>

#include <algorithm>

namespace vopa {
namespace {

constexpr int kMostVirtualDisplaysOffered = 4;

MenuEntry Choice(std::string text, MenuChoice choice, bool checked) {
    return {.text = std::move(text), .checkable = true, .checked = checked, .choice = choice};
}

// No selection counts as all displays, the same as the explicit id.
bool ShowsAllDisplays(const std::string& selectedId) { return selectedId.empty() || selectedId == kAllDisplaysId; }

}  // namespace

std::vector<MenuEntry> BuildDisplaysMenu(const DisplayChoices& c) {
    const bool ready = c.bitmapReady;
    const bool perMonitor = c.windowPerMonitor;
    const bool several = c.monitors.size() >= 2;
    std::vector<MenuEntry> entries;

    // Until the bitmap is ready both window modes are disabled and unchecked; afterwards exactly
    // one of them is checked.
    MenuEntry single = Choice("Displays In Single Window", MenuChoice::kSingleWindow, ready && !perMonitor);
    single.enabled = ready;
    entries.push_back(single);
    MenuEntry separate = Choice("Displays In Separate Windows", MenuChoice::kSeparateWindows, ready && perMonitor);
    separate.enabled = ready;
    entries.push_back(separate);
    entries.push_back(MenuEntry::Separator());

    // The check mark needs both flags: matching on with resolution changes off shows as unchecked.
    entries.push_back({.text = "Match Display Resolution",
                       .checkable = (c.capabilityBits & kCapabilityResolutionMatching) != 0,
                       .checked = c.matchScreenResolution && c.changeResolution,
                       .choice = MenuChoice::kMatchResolution});
    entries.push_back(MenuEntry::Separator());
    // Without the capability the submenu stays visible but disabled, and its children are empty.
    entries.push_back({.kind = MenuEntry::Kind::kSubmenu,
                       .text = "Virtual Displays",
                       .enabled = (c.capabilityBits & kCapabilityVirtualDisplays) != 0,
                       .children = BuildVirtualDisplaysMenu(c)});
    entries.push_back(MenuEntry::Separator());
    entries.push_back({.text = "Cycle Displays",
                       .enabled = several,
                       .shortcut = kCycleDisplaysShortcut,
                       .shortcutType = kCycleDisplaysShortcutType,
                       .choice = MenuChoice::kCycleDisplays});
    // With no monitor or one there is nothing to choose between, so the menu ends after Cycle
    // Displays.
    if (!several) return entries;

    entries.push_back(MenuEntry::Separator());
    MenuEntry all = Choice("All Displays", MenuChoice::kSelectDisplay, ShowsAllDisplays(c.selectedMonitorId) && !perMonitor);
    all.monitorId = kAllDisplaysId;
    entries.push_back(all);
    for (size_t i = 0; i < c.monitors.size(); ++i) {
        const MonitorInfo& monitor = c.monitors[i];
        // A window per monitor marks its own monitor; a single window marks the session's
        // selection.
        const std::string& shown = perMonitor ? c.windowMonitorId : c.selectedMonitorId;
        // The number is the list position plus one, while the choice carries the monitor's id:
        // "m2" at index 1 reads "Display 2".
        MenuEntry display = Choice(fmt::format("Display {} ({} x {})", i + 1, monitor.Size.width, monitor.Size.height),
                                   MenuChoice::kSelectDisplay, shown == monitor.ID);
        display.monitorId = monitor.ID;
        entries.push_back(display);
    }
    return entries;
}

std::vector<MenuEntry> BuildVirtualDisplaysMenu(const DisplayChoices& c) {
    if ((c.capabilityBits & kCapabilityVirtualDisplays) == 0) return {};
    const bool on = c.useVirtualMonitors;
    std::vector<MenuEntry> entries;
    entries.push_back(Choice("None", MenuChoice::kNoVirtualDisplays, !on));
    // Virtual displays in use with a count of 0 stand for this choice.
    MenuEntry same = Choice("Same as this PC", MenuChoice::kVirtualDisplays, on && c.numberOfVirtualMonitors == 0);
    entries.push_back(same);
    entries.push_back(MenuEntry::Separator());
    // A host maximum of 8 offers 1 to 4, and 2 offers 1 and 2. At 0 the loop adds nothing, but the
    // entries above remain.
    const int offered = std::min(c.maxVirtualDisplays, kMostVirtualDisplaysOffered);
    for (int i = 1; i <= offered; ++i) {
        MenuEntry count = Choice(std::to_string(i), MenuChoice::kVirtualDisplays, on && c.numberOfVirtualMonitors == i);
        count.value = i;
        entries.push_back(count);
    }
    return entries;
}

}  // namespace vopa
