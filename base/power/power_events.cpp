/*
 * Turns power broadcasts into the Suspending and Resumed signals. A sleep notice from the watcher
 * is first broadcast as a window message; the broadcast thread's window receives it and the
 * handler connected in FollowBroadcasts emits the matching signal. The watcher never emits
 * directly, so a broadcast from any other sender has the same effect.
 */
#include "base/power/power_events.h"

#include <cstring>

#include "base/logging/log.h"
#include "base/logging/unknown_log_component.h"
#include "base/message_thread/broadcast_window.h"
#include "base/message_thread/thread_runner_win.h"
#include "base/system/process.h"
#include "platform/dbus/logind_sleep_watcher.h"
#include "platform/top_level_windows.h"
#include "platform/window_message.h"

namespace vopa {

PowerEvents& PowerEvents::Instance() {
    static PowerEvents events(IsServiceProcess());
    return events;
}

PowerEvents::PowerEvents(bool serviceProcess) : connections_("unknown", nullptr) {
    if (serviceProcess) return;
    // Connected before the watcher starts, so that its first notice already finds a handler.
    FollowBroadcasts();
    StartSleepWatcher();
}

PowerEvents::~PowerEvents() {
    // The watcher goes first, so it sends no further broadcasts; then the handler is disconnected
    // while the signals it emits still exist.
    sleepWatcher_.reset();
    connections_.DisconnectAll(true);
}

void PowerEvents::FollowBroadcasts() {
    ThreadRunnerWin& runner = BroadcastWindow::StartThread();
    BroadcastWindow* window = nullptr;
    runner.RunSync([&runner, &window] {
        // The window belongs to the runner, so a later PowerEvents finds and reuses it.
        if (runner.window() == nullptr) {
            runner.SetWindow(std::make_unique<BroadcastWindow>(runner.log()));
            runner.window()->Create();
        }
        window = runner.window();
    });
    connections_.ConnectSameThread(
        window->WindowMessage, [this](platform::WindowHandle, uint32_t message, uint64_t wParam, int64_t, int64_t&) {
            if (message != platform::kPowerBroadcastMessage) return;
            if (wParam == platform::kPowerSuspend) {
                Suspending();
            } else if (wParam == platform::kPowerResumeAutomatic) {
                Resumed();
            }
        });
}

void PowerEvents::StartSleepWatcher() {
    // The system's part: its sleep notices go out to every top-level window.
    auto started = platform::LogindSleepWatcher::Start([](bool sleeping) {
        platform::BroadcastWindowMessage(platform::kPowerBroadcastMessage,
                                         sleeping ? platform::kPowerSuspend : platform::kPowerResumeAutomatic, 0);
    });
    // Without a watcher the handler stays connected, and broadcasts from other senders still emit
    // the signals.
    if (!started.watcher) {
        VOPA_LOG_INFO(GetUnknownLogComponent(), "Suspend and resume are not followed: no system bus ({})",
                      std::strerror(started.error));
        return;
    }
    sleepWatcher_ = std::move(started.watcher);
}

}  // namespace vopa
