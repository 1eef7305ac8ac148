#pragma once

#include <functional>

#include "base/task/repeating_timer.h"
#include "base/task/thread_runner.h"
#include "base/task/timed_task_queue.h"

namespace vopa {

// Asks an rtcv2 connection for its statistics every second, from its first
// connection-state change until it closes. On the connection's runner only.
class Pc2StatsTimer {
public:
    using Request = std::function<void()>;

    // `monotonicClock` must be the clock of the runner.
    explicit Pc2StatsTimer(TimedTaskQueue::Clock monotonicClock = &TimeVal::Now) : timer_(std::move(monotonicClock)) {}

    // Bound, not yet running.
    void Init(ThreadRunner* runner, Request request);
    // The first request follows a second later; a running timer goes on as it was.
    void ConnectionStateChanged();
    void Stop() { timer_.Stop(); }
    bool running() const { return timer_.running(); }

private:
    RepeatingTimer timer_;
};

}  // namespace vopa
