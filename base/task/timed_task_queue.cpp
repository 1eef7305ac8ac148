#include "base/task/timed_task_queue.h"

#include <utility>

namespace vopa {

TimedTaskQueue::TimedTaskQueue(Clock monotonicClock) : now_(std::move(monotonicClock)) {}

void TimedTaskQueue::Push(Task task, const TimeVal& delay) {
    std::lock_guard lock(mutex_);
    heap_.Push(std::move(task), now_() + delay);
}

void TimedTaskQueue::RunDue() {
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (heap_.Empty() || now_() < heap_.EarliestDue()) return;
            task = heap_.PopEarliest();
        }
        task();
    }
}

std::optional<TimeVal> TimedTaskQueue::NextDelay() const {
    std::lock_guard lock(mutex_);
    if (heap_.Empty()) return std::nullopt;
    return TimeVal::Until(heap_.EarliestDue(), now_());
}

}  // namespace vopa
