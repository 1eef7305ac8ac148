#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "base/task/timed_heap.h"
#include "base/time/time_val.h"

namespace vopa {

// The pending tasks of one runner, ordered by due time and, for equal due
// times, by posting order. Any thread may push; only the runner's own thread
// runs the due tasks. Destroying the queue drops pending tasks unrun.
class TimedTaskQueue {
public:
    using Task = std::function<void()>;
    using Clock = std::function<TimeVal()>;

    explicit TimedTaskQueue(Clock monotonicClock = &TimeVal::Now);
    TimedTaskQueue(const TimedTaskQueue&) = delete;
    TimedTaskQueue& operator=(const TimedTaskQueue&) = delete;

    void Push(Task task, const TimeVal& delay);

    // Runs every task that is due, re-reading the clock before each one, so
    // tasks posted with zero delay by a running task run in the same pass.
    void RunDue();

    // Time until the earliest task is due (zero when overdue); none when empty.
    std::optional<TimeVal> NextDelay() const;

private:
    const Clock now_;
    mutable std::mutex mutex_;
    TimedHeap<Task> heap_;
};

}  // namespace vopa
