#pragma once

#include <optional>
#include <thread>

#include "base/task/queued_thread_runner.h"
#include "base/testing/manual_clock.h"

namespace vopa::testing {

// A runner served by the test itself: the thread that made it is its thread,
// and tasks run only when the test calls RunPending.
class ManualThreadRunner : public QueuedThreadRunner {
public:
    explicit ManualThreadRunner(const ManualClock& clock) : QueuedThreadRunner(clock.AsClock()) {}

    bool IsCurrentThread() const override { return std::this_thread::get_id() == owner_; }

    void RunPending() { RunStep(); }
    // Moves `clock` on by `by`, stopping at each task's due time to run it, so
    // that every task runs at the time it was due.
    void RunFor(ManualClock& clock, const TimeVal& by) {
        const TimeVal end = clock.Now() + by;
        for (;;) {
            RunStep();
            const std::optional<TimeVal> next = NextDelay();
            if (!next || clock.Now() + *next > end) break;
            clock.Advance(*next);
        }
        clock.Advance(TimeVal::Until(end, clock.Now()));
        RunStep();
    }
    int wakeUps() const { return wakeUps_; }
    std::optional<TimeVal> NextDelay() { return queue().NextDelay(); }

protected:
    void WakeUp() override { ++wakeUps_; }

private:
    const std::thread::id owner_ = std::this_thread::get_id();
    std::atomic<int> wakeUps_{0};
};

}  // namespace vopa::testing
