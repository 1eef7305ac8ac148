/*
 * Checks the merging, lookup, measuring and framing of monitor layouts on small messages built in
 * memory. Layouts are made mostly through SetConnection and compared by their serialised bytes,
 * which also reveals fields that no single expectation names. Serialised frames are read back with
 * the delimited reader, so that writing and reading are tested against each other.
 */
#include "contacts/client_monitor_config.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/streams/static_memory_stream.h"
#include "contacts/delimited_message.h"

namespace vopa {
namespace {

using client::ConnectionMonitorConfigs;
using client::RemoteMonitorConfig;
using Sizes = std::vector<std::pair<int32_t, int32_t>>;

constexpr const char* kPerMonitor = ClientMonitorConfig::kWindowPerMonitorModeId;
constexpr const char* kAllMonitors = ClientMonitorConfig::kWindowAllMonitorsModeId;

// Without a size the frame stays unset, which differs from a frame of 0 by 0: has_frame() is
// false, though both measure as (0, 0).
RemoteMonitorConfig Monitor(const std::string& id, std::optional<std::pair<int32_t, int32_t>> size) {
    RemoteMonitorConfig monitor;
    monitor.set_monitor_id(id);
    if (size) {
        auto* frame = monitor.mutable_frame();
        frame->set_x(10);
        frame->set_y(20);
        frame->set_width(size->first);
        frame->set_height(size->second);
    }
    return monitor;
}

std::vector<std::string> MonitorIds(const client::ConnectionMonitorConfig& layout) {
    std::vector<std::string> ids;
    for (const auto& monitor : layout.monitors()) ids.push_back(monitor.monitor_id());
    return ids;
}

// Also expects the stream to be used up, so a frame with stray bytes after the message fails.
ConnectionMonitorConfigs ReadBack(const std::string& frame) {
    StaticMemoryStream in{std::string_view(frame)};
    ConnectionMonitorConfigs read;
    EXPECT_EQ(ReadDelimitedMessage(ClientMonitorConfigLog(), in, read), proto::FrameStatus::Parsed);
    EXPECT_EQ(in.Available(), 0u);
    return read;
}

// The literals are repeated on purpose: changing a constant would make layouts already stored
// under the old id impossible to find.
TEST(ClientMonitorConfigTest, ModeIdsAreSpelledAsStored) {
    EXPECT_STREQ(kPerMonitor, "com.quorix.windowpermonitor");
    EXPECT_STREQ(kAllMonitors, "com.qourix.windowallmonitors");
}

TEST(SetConnectionTest, FirstSaveMakesTheModesEntry) {
    ConnectionMonitorConfigs layouts;
    ClientMonitorConfig::SetConnection(layouts, kPerMonitor, "", {Monitor("A", {{800, 600}}), Monitor("B", {{1024, 768}})});
    ASSERT_EQ(layouts.connections_size(), 1);
    const auto& layout = layouts.connections(0);
    EXPECT_EQ(layout.mode_id(), kPerMonitor);
    EXPECT_TRUE(layout.has_selected_monitor_id()) << "set even when empty";
    EXPECT_EQ(layout.selected_monitor_id(), "");
    EXPECT_EQ(MonitorIds(layout), (std::vector<std::string>{"A", "B"}));

    // The round trip must give the same bytes, including the selected id that is set but empty.
    EXPECT_EQ(ReadBack(ClientMonitorConfig::Serialize(layouts)).SerializeAsString(), layouts.SerializeAsString());
}

TEST(SetConnectionTest, LaterSaveReplacesMonitorsByIdAndAppendsNewOnes) {
    ConnectionMonitorConfigs layouts;
    ClientMonitorConfig::SetConnection(layouts, kPerMonitor, "", {Monitor("A", {{800, 600}}), Monitor("B", {{1024, 768}})});
    // Kept as bytes, since the message itself lives inside the layouts that the next call edits.
    const std::string storedA = layouts.connections(0).monitors(0).SerializeAsString();

    // B is known and C is new, while A is left out, so one call covers replacing, appending and
    // keeping. B has no frame this time, so its earlier 1024 by 768 must disappear.
    ClientMonitorConfig::SetConnection(layouts, kPerMonitor, "C", {Monitor("B", std::nullopt), Monitor("C", {{640, 480}})});
    ASSERT_EQ(layouts.connections_size(), 1);
    const auto& layout = layouts.connections(0);
    EXPECT_EQ(layout.selected_monitor_id(), "C");
    EXPECT_EQ(MonitorIds(layout), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(layout.monitors(0).SerializeAsString(), storedA) << "A was not given and stays as it was";
    EXPECT_FALSE(layout.monitors(1).has_frame()) << "B holds exactly what was given";
    EXPECT_EQ(layout.monitors(2).frame().width(), 640);
}

// The first save fills fields that the second lacks. Equality with a monitor holding nothing but
// its id shows that none of them was merged in.
TEST(SetConnectionTest, ReplacingClearsFieldsTheNewMonitorLacks) {
    ConnectionMonitorConfigs layouts;
    RemoteMonitorConfig full = Monitor("A", {{800, 600}});
    full.set_window_state(RemoteMonitorConfig::FULL_SCREEN);
    full.set_local_screen("2");
    full.set_spare_text("kept?");
    ClientMonitorConfig::SetConnection(layouts, kPerMonitor, "A", {full});
    ClientMonitorConfig::SetConnection(layouts, kPerMonitor, "A", {Monitor("A", std::nullopt)});
    EXPECT_EQ(layouts.connections(0).monitors(0).SerializeAsString(), Monitor("A", std::nullopt).SerializeAsString());
}

TEST(SetConnectionTest, UnsetMonitorIdMatchesTheEmptyId) {
    ConnectionMonitorConfigs layouts;
    RemoteMonitorConfig unnamed;
    unnamed.set_local_screen("0");
    ClientMonitorConfig::SetConnection(layouts, kPerMonitor, "", {unnamed});
    // The stored monitor has no id and this one has an explicitly empty id. They count as the
    // same, so the entry is replaced and its local screen is lost instead of a second entry being
    // added.
    ClientMonitorConfig::SetConnection(layouts, kPerMonitor, "", {Monitor("", {{1, 1}})});
    ASSERT_EQ(layouts.connections(0).monitors_size(), 1);
    EXPECT_FALSE(layouts.connections(0).monitors(0).has_local_screen());
}

TEST(SetConnectionTest, SecondModeIsFoundByItsExactIdOnly) {
    ConnectionMonitorConfigs layouts;
    ClientMonitorConfig::SetConnection(layouts, kPerMonitor, "", {Monitor("A", {{800, 600}}), Monitor("B", std::nullopt)});
    const std::string first = layouts.connections(0).SerializeAsString();
    // Monitor A exists under the other mode too, but ids are compared only within one mode, so
    // this adds a new entry and leaves the first mode's 800 by 600 alone.
    ClientMonitorConfig::SetConnection(layouts, kAllMonitors, "A", {Monitor("A", {{1920, 1080}})});

    ASSERT_EQ(layouts.connections_size(), 2);
    EXPECT_EQ(layouts.connections(0).SerializeAsString(), first) << "the other mode is not touched";
    EXPECT_EQ(ClientMonitorConfig::FindConnection(layouts, kPerMonitor), &layouts.connections(0));
    EXPECT_EQ(ClientMonitorConfig::FindConnection(layouts, kAllMonitors), &layouts.connections(1));
    // Three near misses follow: one differs in letter case, one has two letters swapped, and one
    // is empty.
    EXPECT_EQ(ClientMonitorConfig::FindConnection(layouts, "com.quorix.WindowPerMonitor"), nullptr);
    EXPECT_EQ(ClientMonitorConfig::FindConnection(layouts, "com.quorix.windowallmonitors"), nullptr);
    EXPECT_EQ(ClientMonitorConfig::FindConnection(layouts, ""), nullptr);
}

TEST(FindConnectionTest, ReturnsTheFirstOfTwoEntriesWithOneId) {
    ConnectionMonitorConfigs layouts;
    // The duplicates are added directly, because SetConnection would reuse the first entry.
    layouts.add_connections()->set_mode_id("m");
    layouts.add_connections()->set_mode_id("m");
    // The const reference selects the const overload.
    const ConnectionMonitorConfigs& view = layouts;
    EXPECT_EQ(ClientMonitorConfig::FindConnection(view, "m"), &layouts.connections(0));
}

TEST(GetMonitorSizesTest, ListsEveryWindowInOrderWithZeroForNoFrame) {
    ConnectionMonitorConfigs layouts;
    ClientMonitorConfig::SetConnection(layouts, kPerMonitor, "", {Monitor("A", {{800, 600}}), Monitor("B", std::nullopt)});
    ClientMonitorConfig::SetConnection(layouts, kAllMonitors, "", {Monitor("A", {{3840, 1080}})});
    // Sizes come mode by mode in stored order. Monitor A appears once for each mode, with a
    // different size.
    EXPECT_EQ(ClientMonitorConfig::GetMonitorSizes(layouts), (Sizes{{800, 600}, {0, 0}, {3840, 1080}}));
    EXPECT_TRUE(ClientMonitorConfig::GetMonitorSizes(ConnectionMonitorConfigs()).empty());
}

TEST(SerializeTest, EmptyLayoutsAreOneZeroLengthFrame) {
    // The single byte is the length prefix, 0, with no message after it.
    EXPECT_EQ(ClientMonitorConfig::Serialize(ConnectionMonitorConfigs()), std::string(1, '\0'));
}

TEST(SerializeTest, LayoutOverTheSizeLimitIsRefused) {
    // One long text in a single monitor lets the frame size be set to the byte.
    const auto withSpareText = [](std::size_t size) {
        ConnectionMonitorConfigs layouts;
        layouts.add_connections()->add_monitors()->set_spare_text(std::string(size, 's'));
        return layouts;
    };
    // The lengths take as many varint bytes at 1 MiB as just under 2 MiB.
    const std::size_t overhead = ClientMonitorConfig::Serialize(withSpareText(0x100000)).size() - 0x100000;
    // Text and overhead together make exactly 2097152 bytes, the largest frame accepted.
    const auto atLimit = withSpareText(ClientMonitorConfig::kMaximumFrameSize - overhead);
    const std::string frame = ClientMonitorConfig::Serialize(atLimit);
    EXPECT_EQ(frame.size(), ClientMonitorConfig::kMaximumFrameSize);
    EXPECT_EQ(ReadBack(frame).SerializeAsString(), atLimit.SerializeAsString());

    // One more byte of text makes 2097153, and the result is empty, not a truncated frame.
    EXPECT_EQ(ClientMonitorConfig::Serialize(withSpareText(ClientMonitorConfig::kMaximumFrameSize - overhead + 1)), "");
}

}  // namespace
}  // namespace vopa
