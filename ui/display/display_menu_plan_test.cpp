/*
 * Checks the display menus by comparing their visible texts and check marks with tables of
 * expected strings, and by looking up single entries for the fields those strings leave out. Shown
 * flattens a menu for the tables, and Find picks one entry by its text. The cases vary the
 * monitors, window mode, selection and capability bits, leaving other fields at their defaults.
 */
#include "ui/display/display_menu_plan.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vopa {
namespace {

// Fills only the id and size, the monitor fields that the menu builders read.
MonitorInfo Monitor(std::string id, int width, int height) {
    MonitorInfo monitor;
    monitor.ID = std::move(id);
    monitor.Size = {width, height};
    return monitor;
}

// Each size differs, so each label in the expected lists differs by more than its number.
const std::vector<MonitorInfo> kThreeMonitors = {Monitor("m1", 1920, 1080), Monitor("m2", 2560, 1440),
                                                 Monitor("m3", 1280, 1024)};

// The texts of the actions, with "[x]" before the checked ones.
std::vector<std::string> Shown(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> texts;
    for (const MenuEntry& entry : entries) {
        // Separators are left out, so the tables don't check where they stand. A submenu appears
        // by its own text only; its children are not listed.
        if (entry.kind == MenuEntry::Kind::kSeparator) continue;
        texts.push_back((entry.checked ? "[x] " : "") + entry.text);
    }
    return texts;
}

// Matches the bare text, without the "[x]" that Shown adds. The reference points into `entries`,
// so a caller that passes a temporary menu must copy the entry or read its field within the same
// statement.
const MenuEntry& Find(const std::vector<MenuEntry>& entries, const std::string& text) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const MenuEntry& e) { return e.text == text; });
    EXPECT_NE(found, entries.end()) << text;
    return *found;
}

// One table row: the input, and the texts that Shown must give for it, in menu order.
struct DisplaysCase {
    const char* name;
    DisplayChoices choices;
    std::vector<std::string> shown;
};

class BuildDisplaysMenuTest : public ::testing::TestWithParam<DisplaysCase> {};

TEST_P(BuildDisplaysMenuTest, ListsTheChoicesCheckedByTheSessionState) {
    EXPECT_EQ(Shown(BuildDisplaysMenu(GetParam().choices)), GetParam().shown);
}

// The one-monitor rows end at "Cycle Displays", as the per-display choices need two monitors. With
// a single window, selected "m2" wins over window id "m3"; with a window per monitor, "m3" is
// checked and the session's "all" is ignored, so "All Displays" stays unchecked. The last row asks
// for separate windows, but with no bitmap ready neither mode is checked.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildDisplaysMenuTest,
    ::testing::Values(
        DisplaysCase{"OneMonitorWithResolutionMatching",
                     {.bitmapReady = true, .capabilityBits = kCapabilityResolutionMatching,
                      .monitors = {Monitor("m1", 1920, 1080)}},
                     {"[x] Displays In Single Window", "Displays In Separate Windows", "Match Display Resolution",
                      "Virtual Displays", "Cycle Displays"}},
        DisplaysCase{"ThreeMonitorsInOneWindowBySelectedId",
                     {.bitmapReady = true, .monitors = kThreeMonitors, .selectedMonitorId = "m2",
                      .windowMonitorId = "m3"},
                     {"[x] Displays In Single Window", "Displays In Separate Windows", "Match Display Resolution",
                      "Virtual Displays", "Cycle Displays", "All Displays", "Display 1 (1920 x 1080)",
                      "[x] Display 2 (2560 x 1440)", "Display 3 (1280 x 1024)"}},
        DisplaysCase{"ThreeMonitorsAllInOneWindow",
                     {.bitmapReady = true, .monitors = kThreeMonitors, .selectedMonitorId = "all"},
                     {"[x] Displays In Single Window", "Displays In Separate Windows", "Match Display Resolution",
                      "Virtual Displays", "Cycle Displays", "[x] All Displays", "Display 1 (1920 x 1080)",
                      "Display 2 (2560 x 1440)", "Display 3 (1280 x 1024)"}},
        DisplaysCase{"ThreeMonitorsPerMonitorByTheWindowsId",
                     {.bitmapReady = true, .windowPerMonitor = true, .monitors = kThreeMonitors,
                      .selectedMonitorId = "all", .windowMonitorId = "m3"},
                     {"Displays In Single Window", "[x] Displays In Separate Windows", "Match Display Resolution",
                      "Virtual Displays", "Cycle Displays", "All Displays", "Display 1 (1920 x 1080)",
                      "Display 2 (2560 x 1440)", "[x] Display 3 (1280 x 1024)"}},
        DisplaysCase{"NothingCheckedWithoutAPicture",
                     {.windowPerMonitor = true, .monitors = {Monitor("m1", 1920, 1080)}},
                     {"Displays In Single Window", "Displays In Separate Windows", "Match Display Resolution",
                      "Virtual Displays", "Cycle Displays"}}),
    [](const auto& info) { return std::string(info.param.name); });

// One monitor is below the limit of two, so the entry is disabled but still present with its
// shortcut; three monitors enable it.
TEST(BuildDisplaysMenu, CycleDisplaysCarriesItsShortcutAndIsOfferedWithTwoMonitors) {
    const MenuEntry one = Find(BuildDisplaysMenu({.bitmapReady = true, .monitors = {Monitor("m1", 800, 600)}}),
                               "Cycle Displays");
    EXPECT_FALSE(one.enabled);
    EXPECT_EQ(one.shortcut, "Ctrl+Shift+Right");
    EXPECT_EQ(one.shortcutType, 13);
    EXPECT_EQ(one.choice, MenuChoice::kCycleDisplays);
    EXPECT_TRUE(Find(BuildDisplaysMenu({.bitmapReady = true, .monitors = kThreeMonitors}), "Cycle Displays").enabled);
}

// The label holds only a number and a size, so the id is what identifies the monitor once an entry
// is chosen. "All Displays" carries the id "all" in the same field.
TEST(BuildDisplaysMenu, DisplayEntriesCarryTheirMonitorIds) {
    const std::vector<MenuEntry> entries = BuildDisplaysMenu({.bitmapReady = true, .monitors = kThreeMonitors});
    EXPECT_EQ(Find(entries, "All Displays").monitorId, "all");
    EXPECT_EQ(Find(entries, "Display 2 (2560 x 1440)").monitorId, "m2");
    EXPECT_EQ(Find(entries, "Display 2 (2560 x 1440)").choice, MenuChoice::kSelectDisplay);
}

// One row for the resolution entry: the capability bits and two session flags going in, then the
// expected checkable and checked values.
struct MatchCase {
    const char* name;
    uint32_t capabilityBits;
    bool match;
    bool change;
    bool checkable;
    bool checked;
};

class MatchDisplayResolutionTest : public ::testing::TestWithParam<MatchCase> {};

// The entry is looked up in the whole menu, so it must be present in every row, even where it
// can't be checked.
TEST_P(MatchDisplayResolutionTest, IsCheckableOnlyWithTheCapability) {
    const MatchCase& row = GetParam();
    const MenuEntry entry =
        Find(BuildDisplaysMenu({.bitmapReady = true, .capabilityBits = row.capabilityBits,
                                .matchScreenResolution = row.match, .changeResolution = row.change}),
             "Match Display Resolution");
    EXPECT_EQ(entry.checkable, row.checkable);
    EXPECT_EQ(entry.checked, row.checked);
}

// 0x20 is kCapabilityResolutionMatching. The second row has matching on but resolution changes
// off, which leaves the entry checkable and unchecked.
INSTANTIATE_TEST_SUITE_P(Table, MatchDisplayResolutionTest,
                         ::testing::Values(MatchCase{"WithCapabilityBothSet", 0x20, true, true, true, true},
                                           MatchCase{"WithCapabilityOneSet", 0x20, true, false, true, false},
                                           MatchCase{"WithoutCapability", 0, false, false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Like DisplaysCase, but `shown` lists the submenu's own entries.
struct VirtualCase {
    const char* name;
    DisplayChoices choices;
    std::vector<std::string> shown;
};

class BuildVirtualDisplaysMenuTest : public ::testing::TestWithParam<VirtualCase> {};

TEST_P(BuildVirtualDisplaysMenuTest, OffersUpToFourOfWhatTheHostSupports) {
    EXPECT_EQ(Shown(BuildVirtualDisplaysMenu(GetParam().choices)), GetParam().shown);
}

// A host of eight is cut to four choices, while a host of two offers just two. In "SameAsThisPc"
// the count keeps its default of 0 while virtual displays are in use, so that choice is checked
// rather than a number. The last row lacks the 0x400 bit, so even a maximum of 8 gives an empty
// list.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildVirtualDisplaysMenuTest,
    ::testing::Values(
        VirtualCase{"HostOfEight", {.capabilityBits = 0x400, .maxVirtualDisplays = 8},
                    {"[x] None", "Same as this PC", "1", "2", "3", "4"}},
        VirtualCase{"HostOfTwoUsingTwo",
                    {.capabilityBits = 0x400, .maxVirtualDisplays = 2, .useVirtualMonitors = true,
                     .numberOfVirtualMonitors = 2},
                    {"None", "Same as this PC", "1", "[x] 2"}},
        VirtualCase{"SameAsThisPc",
                    {.capabilityBits = 0x400, .maxVirtualDisplays = 2, .useVirtualMonitors = true},
                    {"None", "[x] Same as this PC", "1", "2"}},
        VirtualCase{"NoCapability", {.maxVirtualDisplays = 8}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The numbers and "Same as this PC" share one choice and differ only in value: 2 for "2", 0 for
// the same layout. "None" has a choice of its own.
TEST(BuildVirtualDisplaysMenu, HostOfTwoListsOneAndTwo) {
    const std::vector<MenuEntry> entries = BuildVirtualDisplaysMenu({.capabilityBits = 0x400, .maxVirtualDisplays = 2});
    EXPECT_EQ(Shown(entries), (std::vector<std::string>{"[x] None", "Same as this PC", "1", "2"}));
    EXPECT_EQ(Find(entries, "2").value, 2);
    EXPECT_EQ(Find(entries, "2").choice, MenuChoice::kVirtualDisplays);
    EXPECT_EQ(Find(entries, "Same as this PC").value, 0);
    EXPECT_EQ(Find(entries, "None").choice, MenuChoice::kNoVirtualDisplays);
}

// The maximum of 8 is given both times, so only the capability bit makes the difference. The seven
// children are "None", "Same as this PC", one separator and the numbers 1 to 4; Shown would list
// six.
TEST(BuildDisplaysMenu, VirtualDisplaysSubmenuIsDisabledWithoutTheCapability) {
    const MenuEntry without = Find(BuildDisplaysMenu({.bitmapReady = true, .maxVirtualDisplays = 8}), "Virtual Displays");
    EXPECT_EQ(without.kind, MenuEntry::Kind::kSubmenu);
    EXPECT_FALSE(without.enabled);
    EXPECT_TRUE(without.children.empty());
    const MenuEntry with = Find(
        BuildDisplaysMenu({.bitmapReady = true, .capabilityBits = 0x400, .maxVirtualDisplays = 8}), "Virtual Displays");
    EXPECT_TRUE(with.enabled);
    EXPECT_EQ(with.children.size(), 7u);
}

}  // namespace
}  // namespace vopa
