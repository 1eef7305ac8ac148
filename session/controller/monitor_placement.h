#pragma once

#include <QRect>

#include <string>
#include <vector>

#include "contacts/proto/monitor_config.pb.h"
#include "session/controller/local_screens.h"

namespace vopa {

// What restoring one stored window asks of the window.
struct MonitorPlacement {
    enum class Action {
        kNone,
        // Full screen on `screen`, moving onto `target` (its free area).
        kFullScreen,
        // Leave full screen, then place the window again as windowed.
        kLeaveFullScreen,
        // Windowed at `target`, the stored client area.
        kMove,
        // Windowed, sized for the remote monitor on `screen`.
        kFitRemoteSize,
    };
    Action action = Action::kNone;
    // An index into the screens; -1 when there are none.
    int screen = -1;
    QRect target;

    friend bool operator==(const MonitorPlacement&, const MonitorPlacement&) = default;
};

// The local screen a stored window goes to: its stored number when that
// names a current screen, else the window's own screen (the first when it
// is on none).
int ChosenScreen(const std::string& storedNumber, const std::vector<ScreenArea>& screens, int windowScreen);

// Where `stored` puts a window that is on `windowScreen` and maybe full
// screen. A stored client area on no current screen (one unplugged since) is
// not used: the window is fitted to its remote monitor instead.
MonitorPlacement PlaceStoredMonitor(const client::RemoteMonitorConfig& stored, const std::vector<ScreenArea>& screens,
                                    int windowScreen, bool windowFullScreen);

// What is stored of a window: its remote monitor, local screen, full-screen
// state and client area.
client::RemoteMonitorConfig StoredMonitorOf(const std::string& monitorId, int screenNumber, bool fullScreen,
                                            const QRect& clientArea);

}  // namespace vopa
