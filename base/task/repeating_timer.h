#pragma once

#include <cstdint>
#include <functional>

#include "base/task/thread_runner.h"
#include "base/task/timed_task_queue.h"
#include "base/task/tracked_runner.h"

namespace vopa {

// Calls a callback on a runner every interval. A timer that falls behind by
// more than one interval does not fire in bursts to catch up: its grid
// restarts from the firing that ended late. Init, Start and Stop are called
// on the runner's thread, where the callback runs too.
class RepeatingTimer {
public:
    using Callback = std::function<void()>;

    // `monotonicClock` must be the clock of the runners it is bound to.
    explicit RepeatingTimer(TimedTaskQueue::Clock monotonicClock = &TimeVal::Now);
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    // Stops the timer (a firing already posted never runs) and binds it anew.
    void Init(ThreadRunner* runner, const TimeVal& interval, Callback callback);
    // Does nothing while running.
    void Start(const TimeVal& initialDelay = {});
    // Also from inside the callback: no further firing.
    void Stop();

    bool running() const { return running_; }

private:
    void OnFire();
    TimeVal NextDue(const TimeVal& now) const;

    const TimedTaskQueue::Clock now_;
    TrackedRunner trackedRunner_;
    Callback callback_;
    TimeVal interval_;
    TimeVal nextDue_;  // of the pending or running firing
    bool running_ = false;
    uint64_t starts_ = 0;
};

}  // namespace vopa
