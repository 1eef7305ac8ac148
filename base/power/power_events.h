#pragma once

#include <memory>

#include "base/signals/signal.h"
#include "base/signals/signal_connections.h"

namespace vopa {

namespace platform {
class LogindSleepWatcher;
}

// Suspend and resume of the computer, as the broadcast window receives them.
// The system's sleep notices reach the window as power broadcasts; where no
// system bus can be reached they never come. Both signals are emitted on the
// broadcast thread: subscribers that touch other threads' state post from there.
class PowerEvents {
public:
    // The process's events, made on the first call.
    static PowerEvents& Instance();

    // Instance passes whether the process runs as a service: then nothing is
    // followed and the signals never fire. One per process; tests make their own.
    explicit PowerEvents(bool serviceProcess);
    // Waits for a handler still running on the broadcast thread, so never
    // from inside one.
    ~PowerEvents();

    PowerEvents(const PowerEvents&) = delete;
    PowerEvents& operator=(const PowerEvents&) = delete;

    signals::signal<void()> Suspending;
    signals::signal<void()> Resumed;

private:
    void FollowBroadcasts();
    void StartSleepWatcher();

    SignalConnections connections_;
    std::unique_ptr<platform::LogindSleepWatcher> sleepWatcher_;
};

}  // namespace vopa
