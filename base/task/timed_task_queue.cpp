#include "base/task/timed_task_queue.h"

#include <utility>

namespace vopa {

TimedTaskQueue::TimedTaskQueue(Clock monotonicClock) : now_(std::move(monotonicClock)) {}

bool TimedTaskQueue::Push(Task task, const TimeVal& delay) {
    std::lock_guard lock(mutex_);
    const bool zeroDelay = delay == TimeVal{};
    TimeVal due = lastNow_;
    // With no delayed task pending, a zero-delay task needs no clock reading:
    // every task it must be ordered against comes later, due no earlier than
    // the last reading, which is also never after its own time.
    if (!zeroDelay || !pending_.LaterEmpty()) {
        // Read under the lock, so that due times follow the posting order.
        lastNow_ = now_();
        due = lastNow_ + delay;
    }
    // Waiting due tasks have a wake-up on their way, and the thread looks at
    // the delayed ones again after taking them.
    const bool wake = !pending_.HasDueItems() && (pending_.LaterEmpty() || due < pending_.EarliestDue());
    if (zeroDelay) {
        pending_.PushDue(std::move(task), due);
    } else {
        pending_.Push(std::move(task), due);
    }
    return wake;
}

bool TimedTaskQueue::TakeDue() {
    running_.clear();
    nextRunning_ = 0;
    std::lock_guard lock(mutex_);
    if (pending_.Empty()) return false;
    // Only the delayed tasks need the time.
    if (!pending_.LaterEmpty()) lastNow_ = now_();
    pending_.TakeDue(lastNow_, running_);
    return !running_.empty();
}

void TimedTaskQueue::RunDue() {
    for (;;) {
        while (nextRunning_ < running_.size()) {
            // Moved out first: the task may run a nested pass that refills running_.
            const Task task = std::move(running_[nextRunning_++]);
            task();
        }
        if (!TakeDue()) return;
    }
}

std::optional<TimeVal> TimedTaskQueue::NextDelay() const {
    std::lock_guard lock(mutex_);
    if (pending_.Empty()) return std::nullopt;
    return TimeVal::Until(pending_.EarliestDue(), now_());
}

}  // namespace vopa
