#pragma once

#include <functional>

#include "base/time_val.h"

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
};

}  // namespace vopa
