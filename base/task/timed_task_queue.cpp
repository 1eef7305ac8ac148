#include "base/task/timed_task_queue.h"

#include <algorithm>

namespace vopa {

TimedTaskQueue::TimedTaskQueue(Clock monotonicClock) : now_(std::move(monotonicClock)) {}

bool TimedTaskQueue::RunsAfter(const Entry& a, const Entry& b) {
    if (a.due != b.due) return a.due > b.due;
    return a.sequence > b.sequence;
}

void TimedTaskQueue::Push(Task task, const TimeVal& delay) {
    std::lock_guard lock(mutex_);
    heap_.push_back({std::move(task), now_() + delay, nextSequence_.fetch_add(1)});
    std::push_heap(heap_.begin(), heap_.end(), &RunsAfter);
}

void TimedTaskQueue::RunDue() {
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            if (heap_.empty() || now_() < heap_.front().due) return;
            std::pop_heap(heap_.begin(), heap_.end(), &RunsAfter);
            task = std::move(heap_.back().task);
            heap_.pop_back();
        }
        task();
    }
}

std::optional<TimeVal> TimedTaskQueue::NextDelay() const {
    std::lock_guard lock(mutex_);
    if (heap_.empty()) return std::nullopt;
    return TimeVal::Until(heap_.front().due, now_());
}

}  // namespace vopa
