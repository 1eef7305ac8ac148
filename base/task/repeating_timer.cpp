/*
 * Keeps a callback repeating by having each firing post the next one after the callback returns.
 * `nextDue_` carries the planned time forward, so small delays do not shift the grid.
 */
#include "base/task/repeating_timer.h"

namespace vopa {

RepeatingTimer::RepeatingTimer(TimedTaskQueue::Clock monotonicClock) : now_(std::move(monotonicClock)) {}

void RepeatingTimer::Init(ThreadRunner* runner, const TimeVal& interval, Callback callback) {
    running_ = false;
    trackedRunner_.SetRunner(runner);
    interval_ = interval;
    callback_ = std::move(callback);
}

void RepeatingTimer::Start(const TimeVal& initialDelay) {
    if (running_) return;
    running_ = true;
    ++starts_;
    nextDue_ = now_() + initialDelay;
    trackedRunner_.RunAsync([this] { OnFire(); }, initialDelay);
}

void RepeatingTimer::Stop() {
    running_ = false;
    trackedRunner_.Reset();
}

void RepeatingTimer::OnFire() {
    // If the callback stops and restarts the timer, `running_` is true again but `starts_` has
    // moved, say from 1 to 2; posting here as well would leave two chains of firings.
    const uint64_t start = starts_;
    callback_();
    // Stopped, or stopped and started again (which posted its own firing).
    if (!running_ || starts_ != start) return;
    const TimeVal now = now_();
    nextDue_ = NextDue(now);
    trackedRunner_.RunAsync([this] { OnFire(); }, TimeVal::Until(nextDue_, now));
}

TimeVal RepeatingTimer::NextDue(const TimeVal& now) const {
    const TimeVal candidate = nextDue_ + interval_;
    // With a 1000 ms interval and a firing planned for 2000, ending at 2400 gives 3000, while
    // ending at 5500 gives 6500.
    return candidate < now ? now + interval_ : candidate;
}

}  // namespace vopa
