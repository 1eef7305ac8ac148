#pragma once

#include <memory>

#include "base/task/thread_runner.h"

namespace vopa {

// Posts tasks to a runner and drops every task still pending when it is
// reset, pointed at another runner, or destroyed. A task that is already
// running is not interrupted. Used on its owner's thread only.
class TrackedRunner {
public:
    explicit TrackedRunner(ThreadRunner* runner = nullptr) : runner_(runner) {}

    // The runner must have been set.
    void RunAsync(ThreadRunner::Task task, const TimeVal& delay = {});
    void Reset() { token_.reset(); }
    void SetRunner(ThreadRunner* runner);
    ThreadRunner* runner() const { return runner_; }

private:
    ThreadRunner* runner_;
    // Tasks belong to the token that was live when they were posted.
    std::shared_ptr<bool> token_;
};

}  // namespace vopa
