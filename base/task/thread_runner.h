#pragma once

#include <functional>
#include <memory>

#include "base/time/time_val.h"

namespace vopa {

// Runs tasks on one thread (or, for pools, one set of threads). Work crosses
// threads only by posting to a runner.
class ThreadRunner {
public:
    using Task = std::function<void()>;

    virtual ~ThreadRunner() = default;

    // Queues `task` to run on the runner's thread once `delay` has passed.
    virtual void RunAsync(Task task, const TimeVal& delay = {}) = 0;
    // Runs `task` on the runner's thread and returns after it has run.
    virtual void RunSync(Task task) = 0;
    virtual bool IsCurrentThread() const = 0;

    // Like RunAsync, but when its turn comes the task runs only if `tracker`
    // still locks, and holds it while it runs. A tracked object that can
    // outlive its owner (it has OwnerGone) drops the task once the owner is gone.
    template <typename T>
    void RunAsyncTracked(Task task, std::weak_ptr<T> tracker, const TimeVal& delay = {});
};

template <typename T>
void ThreadRunner::RunAsyncTracked(Task task, std::weak_ptr<T> tracker, const TimeVal& delay) {
    RunAsync(
        [task = std::move(task), tracker = std::move(tracker)] {
            const auto tracked = tracker.lock();
            if (!tracked) return;
            if constexpr (requires { tracked->OwnerGone(); }) {
                if (tracked->OwnerGone()) return;
            }
            task();
        },
        delay);
}

}  // namespace vopa
