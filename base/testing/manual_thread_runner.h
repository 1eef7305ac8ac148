#pragma once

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
    int wakeUps() const { return wakeUps_; }
    std::optional<TimeVal> NextDelay() { return queue().NextDelay(); }

protected:
    void WakeUp() override { ++wakeUps_; }

private:
    const std::thread::id owner_ = std::this_thread::get_id();
    std::atomic<int> wakeUps_{0};
};

}  // namespace vopa::testing
