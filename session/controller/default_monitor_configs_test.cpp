/*
 * Checks the layouts that a window mode falls back on when none is stored for it. One table covers
 * the single window for all displays, the other a window per remote monitor. Each row makes one
 * layout from plain values and compares the entries, so no session or real screen takes part.
 */
#include "session/controller/default_monitor_configs.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

using State = client::RemoteMonitorConfig;

TEST(DefaultMonitorConfigsTest, OneWindowForAllDisplaysStartsFullScreenOnlyForAFullScreenStart) {
    // Type 2 is in the table to show that the state depends on being equal to 1, not on being
    // nonzero.
    const struct {
        int32_t startType;
        State::WindowState state;
    } cases[] = {{0, State::WINDOWED}, {1, State::FULL_SCREEN}, {2, State::WINDOWED}};
    for (const auto& c : cases) {
        const client::ConnectionMonitorConfig config = DefaultAllMonitorsConfig("display-2", c.startType);
        EXPECT_EQ(config.mode_id(), "com.qourix.windowallmonitors");
        EXPECT_EQ(config.selected_monitor_id(), "display-2");
        ASSERT_EQ(config.monitors_size(), 1);
        // MonitorLayouts matches entries to windows by this id, so the empty id finds a window
        // whose MonitorId() is empty too.
        EXPECT_EQ(config.monitors(0).monitor_id(), "") << "the single window's id";
        EXPECT_EQ(config.monitors(0).window_state(), c.state) << c.startType;
    }
}

TEST(DefaultMonitorConfigsTest, AWindowPerMonitorGoesToItsOwnLocalScreenWhenThereAreEnough) {
    const struct {
        const char* name;
        std::size_t localScreens;
        std::vector<std::string> remote;
        int32_t startType;
        // Screen numbers are stored as decimal text. The list's length is also the expected number
        // of entries: three monitors on two screens give none at all, not two placed and one left
        // over.
        std::vector<std::string> placedScreens;
    } cases[] = {
        {"two on two", 2, {"A", "B"}, 0, {"0", "1"}},
        {"two on three", 3, {"A", "B"}, 1, {"0", "1"}},
        {"three on two: none placed", 2, {"A", "B", "C"}, 0, {}},
        {"no remote monitor", 2, {}, 0, {}},
    };
    for (const auto& c : cases) {
        const client::ConnectionMonitorConfig config = DefaultPerMonitorConfig(c.localScreens, c.remote, c.startType);
        EXPECT_EQ(config.selected_monitor_id(), "all") << c.name;
        // Has to stop the test on a mismatch, because the loop below uses the same index into both
        // vectors of the row.
        ASSERT_EQ(config.monitors_size(), static_cast<int>(c.placedScreens.size())) << c.name;
        for (int i = 0; i < config.monitors_size(); ++i) {
            EXPECT_EQ(config.monitors(i).monitor_id(), c.remote[i]) << c.name;
            EXPECT_EQ(config.monitors(i).local_screen(), c.placedScreens[i]) << c.name;
            // An unset state reads back as WINDOWED, so the value check alone could not tell a
            // missing field from a stored one.
            EXPECT_EQ(config.monitors(i).has_window_state(), c.startType == 1) << c.name;
            EXPECT_EQ(config.monitors(i).window_state(), c.startType == 1 ? State::FULL_SCREEN : State::WINDOWED);
        }
    }
}

}  // namespace
}  // namespace vopa
