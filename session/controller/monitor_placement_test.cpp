/*
 * Checks the choice of screen, the resulting placement and the round trip from a window's state to
 * a stored record and back. The first two tests run tables of cases against the same two screens,
 * and each failure prints the case's text or name. No window is needed, since the functions under
 * test work on plain values.
 */
#include "session/controller/monitor_placement.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

using Action = MonitorPlacement::Action;
using State = client::RemoteMonitorConfig;

// Two screens side by side, the left one with a panel at its bottom.
const std::vector<ScreenArea> kScreens = {
    {QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 740)},
    {QRect(1024, 0, 1280, 1024), QRect(1024, 0, 1280, 1024)},
};

// With two screens the valid numbers are 0 and 1. "2" with the window on screen 1 therefore gives
// 1, and "5" with a window on no screen (-1) falls through to screen 0.
TEST(MonitorPlacementTest, TheStoredScreenWhenItExistsElseTheWindowsOwn) {
    const struct {
        const char* stored;
        int windowScreen;
        int expected;
    } cases[] = {
        {"1", 0, 1}, {"0", 1, 0},   {"2", 1, 1},  {"-1", 1, 1}, {"", 1, 1},
        {"1x", 0, 0}, {" 1", 0, 0}, {"99999999999", 1, 1}, {"5", -1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChosenScreen(c.stored, kScreens, c.windowScreen), c.expected) << '"' << c.stored << '"';
    // Without screens even a well-formed "0" gives -1, because the empty list is checked before
    // the text is parsed.
    EXPECT_EQ(ChosenScreen("0", {}, -1), -1) << "no screen at all";
}

// Passing no frame leaves has_frame() false, which is a different path from passing an empty
// rectangle: the first skips the screen check, the second fails it. Both end in kFitRemoteSize.
State Stored(State::WindowState state, const char* screen, std::optional<QRect> frame) {
    State stored;
    stored.set_window_state(state);
    stored.set_local_screen(screen);
    if (frame) {
        stored.mutable_frame()->set_x(frame->x());
        stored.mutable_frame()->set_y(frame->y());
        stored.mutable_frame()->set_width(frame->width());
        stored.mutable_frame()->set_height(frame->height());
    }
    return stored;
}

TEST(MonitorPlacementTest, WhereAStoredWindowGoes) {
    // Covers x from 1100 to 1899, inside the right screen, which spans 1024 to 2303.
    const QRect onRight(1100, 50, 800, 600);
    // Starts at x 3000, beyond the right screen's last column 2303, so it touches neither screen.
    const QRect unplugged(3000, 0, 800, 600);
    // An expected value of {} is the default placement: kNone, screen -1 and an empty target.
    const struct {
        const char* name;
        State stored;
        int windowScreen;
        bool fullScreen;
        MonitorPlacement expected;
    } cases[] = {
        {"full screen on the stored screen's free area", Stored(State::FULL_SCREEN, "0", {}), 1, false,
         {Action::kFullScreen, 0, kScreens[0].available}},
        {"already full screen: stays", Stored(State::FULL_SCREEN, "0", {}), 1, true, {}},
        {"windowed at the stored area", Stored(State::WINDOWED, "1", onRight), 0, false, {Action::kMove, 1, onRight}},
        {"a full-screen window leaves full screen first", Stored(State::WINDOWED, "1", onRight), 0, true,
         {Action::kLeaveFullScreen, 1, {}}},
        {"an area on no current screen: fitted on the chosen screen", Stored(State::WINDOWED, "1", unplugged), 0, false,
         {Action::kFitRemoteSize, 1, {}}},
        {"a screen gone and its area too: fitted on the window's screen", Stored(State::WINDOWED, "7", unplugged), 1,
         false, {Action::kFitRemoteSize, 1, {}}},
        {"no stored area: fitted", Stored(State::WINDOWED, "0", {}), 1, false, {Action::kFitRemoteSize, 0, {}}},
        {"an empty area: fitted", Stored(State::WINDOWED, "0", QRect(10, 10, 0, 0)), 1, false,
         {Action::kFitRemoteSize, 0, {}}},
        {"full screen on all displays: left as it is", Stored(State::OTHER, "0", onRight), 1, false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceStoredMonitor(c.stored, kScreens, c.windowScreen, c.fullScreen), c.expected) << c.name;
}

TEST(MonitorPlacementTest, AStoredWindowReadsBackAsPlacedAgain) {
    const State stored = StoredMonitorOf("display-2", 1, false, QRect(1100, 50, 800, 600));
    EXPECT_EQ(stored.monitor_id(), "display-2");
    EXPECT_EQ(stored.local_screen(), "1");
    EXPECT_EQ(stored.window_state(), State::WINDOWED);
    // The window is said to be on screen 0, so the 1 in the result can only come from the stored
    // number.
    EXPECT_EQ(PlaceStoredMonitor(stored, kScreens, 0, false),
              (MonitorPlacement{Action::kMove, 1, QRect(1100, 50, 800, 600)}));
    EXPECT_EQ(StoredMonitorOf("", 0, true, QRect(0, 0, 1024, 768)).window_state(), State::FULL_SCREEN);
}

}  // namespace
}  // namespace vopa
