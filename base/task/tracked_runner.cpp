/*
 * Ties each posted task to a shared token through a weak pointer; releasing the token drops the
 * pending ones.
 */
#include "base/task/tracked_runner.h"

namespace vopa {

void TrackedRunner::RunAsync(ThreadRunner::Task task, const TimeVal& delay) {
    if (!token_) token_ = std::make_shared<bool>(false);
    runner_->RunAsyncTracked(std::move(task), std::weak_ptr<void>(token_), delay);
}

void TrackedRunner::SetRunner(ThreadRunner* runner) {
    // Without this, tasks pending on the previous runner would still run.
    Reset();
    runner_ = runner;
}

}  // namespace vopa
