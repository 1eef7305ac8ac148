#pragma once

#include <memory>

#include "base/signals/signal_connections.h"
#include "base/task/timed_task_queue.h"
#include "base/task/tracked_runner.h"
#include "base/time/time_val.h"

namespace vopa {

class LogComponent;
class RtcControl;

// Keeps a control channel alive: an empty ping to the peer on every 30 s
// boundary of the monotonic clock, and a forced disconnect once the peer has
// not pinged for more than 45 s. Runs on the control's runner.
class RtcPing {
public:
    static constexpr TimeVal kInterval{30, 0};
    static constexpr TimeVal kPeerTimeout{45, 0};

    explicit RtcPing(const std::shared_ptr<LogComponent>& parentLog, TimedTaskQueue::Clock clock = &TimeVal::Now);
    RtcPing(const RtcPing&) = delete;
    RtcPing& operator=(const RtcPing&) = delete;
    virtual ~RtcPing();

    // Detaches first; an empty control only detaches.
    void Attach(std::shared_ptr<RtcControl> control);
    void Detach();

    // True when the peer was silent too long and the disconnect was started.
    bool CheckTimeout();
    void ScheduleNext();

private:
    void SendPing();

    const std::shared_ptr<LogComponent> log_;
    const TimedTaskQueue::Clock now_;
    std::shared_ptr<RtcControl> control_;
    bool pending_ = false;
    TimeVal lastPeerPing_;
    TrackedRunner trackedRunner_;
    SignalConnections connections_{"unknown", nullptr};
};

}  // namespace vopa
