#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "base/task/timed_queue.h"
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

    // True when the runner's thread must be woken to see the task: it is now
    // the earliest, and no earlier push has a wake-up on its way that would
    // make the thread look at the queue again.
    bool Push(Task task, const TimeVal& delay);

    // Runs every task that is due, in order, so tasks posted with zero delay
    // by a running task run in the same pass. A task may call it again
    // (RunSync on the runner's own thread): the inner pass goes on with the
    // tasks that come next.
    void RunDue();

    // Time until the earliest task is due (zero when overdue); none when empty.
    std::optional<TimeVal> NextDelay() const;

private:
    // Moves every task due by now into running_, in order; false when none is.
    bool TakeDue();

    const Clock now_;
    mutable std::mutex mutex_;
    TimedQueue<Task> pending_;  // guarded by mutex_
    TimeVal lastNow_;           // the latest clock reading; guarded by mutex_
    // The due tasks being run, taken from pending_ in one go; only touched on
    // the runner's thread. On a cache line apart from what posting threads write.
    alignas(64) std::vector<Task> running_;
    std::size_t nextRunning_ = 0;
};

}  // namespace vopa
