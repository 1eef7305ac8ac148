/*
 * Turns a stored window record into one action for the window, and a window's state back into such
 * a record. PlaceStoredMonitor picks a screen through ChosenScreen, then branches on the stored
 * window state and on whether the window is full screen now. StoredMonitorOf writes the fields
 * that those two read. The functions keep no state and move no window; they only return values.
 */
#include "session/controller/monitor_placement.h"

#include <charconv>

namespace vopa {
namespace {

using State = client::RemoteMonitorConfig;

// A partial overlap with a screen's free area is enough. A rectangle with width and height 0
// intersects nothing, so it counts as off screen.
bool OnSomeScreen(const QRect& area, const std::vector<ScreenArea>& screens) {
    for (const ScreenArea& screen : screens)
        if (screen.available.intersects(area)) return true;
    return false;
}

}  // namespace

int ChosenScreen(const std::string& storedNumber, const std::vector<ScreenArea>& screens, int windowScreen) {
    if (screens.empty()) return -1;
    int number = -1;
    const char* end = storedNumber.data() + storedNumber.size();
    const auto [rest, error] = std::from_chars(storedNumber.data(), end, number);
    // The whole text must be the number: "1x" leaves a rest, "" and " 1" fail to parse,
    // "99999999999" overflows int, and "-1" parses but fails the range check.
    if (error == std::errc() && rest == end && number >= 0 && number < static_cast<int>(screens.size())) return number;
    return windowScreen >= 0 && windowScreen < static_cast<int>(screens.size()) ? windowScreen : 0;
}

MonitorPlacement PlaceStoredMonitor(const client::RemoteMonitorConfig& stored, const std::vector<ScreenArea>& screens,
                                    int windowScreen, bool windowFullScreen) {
    using Action = MonitorPlacement::Action;
    const int screen = ChosenScreen(stored.local_screen(), screens, windowScreen);
    switch (stored.window_state()) {
        case State::FULL_SCREEN:
            // The check for -1 has to precede the indexing of screens in the next line.
            if (windowFullScreen || screen < 0) return {};
            return {Action::kFullScreen, screen, screens[screen].available};
        case State::WINDOWED: {
            if (windowFullScreen) return {Action::kLeaveFullScreen, screen, {}};
            if (stored.has_frame()) {
                const client::Rect& frame = stored.frame();
                const QRect area(frame.x(), frame.y(), frame.width(), frame.height());
                if (OnSomeScreen(area, screens)) return {Action::kMove, screen, area};
            }
            return {Action::kFitRemoteSize, screen, {}};
        }
        default:
            return {};
    }
}

client::RemoteMonitorConfig StoredMonitorOf(const std::string& monitorId, int screenNumber, bool fullScreen,
                                            const QRect& clientArea) {
    client::RemoteMonitorConfig stored;
    stored.set_monitor_id(monitorId);
    stored.set_local_screen(std::to_string(screenNumber));
    stored.set_window_state(fullScreen ? State::FULL_SCREEN : State::WINDOWED);
    client::Rect& frame = *stored.mutable_frame();
    frame.set_x(clientArea.x());
    frame.set_y(clientArea.y());
    frame.set_width(clientArea.width());
    frame.set_height(clientArea.height());
    return stored;
}

}  // namespace vopa
