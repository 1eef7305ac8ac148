#pragma once

#include <atomic>
#include <cstdint>

#include "base/task/timed_task_queue.h"
#include "base/time/time_val.h"

namespace vopa::testing {

// A monotonic clock that moves only when a test advances it.
class ManualClock {
public:
    TimeVal Now() const { return TimeVal::FromMicroseconds(micros_.load()); }
    void Advance(const TimeVal& by) { micros_ += by.TotalMicroseconds(); }
    void AdvanceMilliseconds(uint64_t ms) { Advance(TimeVal::FromMilliseconds(ms)); }

    TimedTaskQueue::Clock AsClock() const {
        return [this] { return Now(); };
    }

private:
    std::atomic<uint64_t> micros_{1'000'000};
};

}  // namespace vopa::testing
