#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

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
    struct Entry {
        Task task;
        TimeVal due;
        uint32_t sequence;
    };
    // Heap comparator: true when `a` runs after `b`.
    static bool RunsAfter(const Entry& a, const Entry& b);

    const Clock now_;
    mutable std::mutex mutex_;
    std::vector<Entry> heap_;
    std::atomic<uint32_t> nextSequence_{0};
};

}  // namespace vopa
