#pragma once

#include <cstddef>
#include <functional>

#include "base/task/object_pool.h"
#include "base/task/thread_runner.h"
#include "base/task/thread_runner_std_thread.h"

namespace vopa {

// A runner over a pool of own-thread runners: each task borrows an idle
// pooled thread, or a new one, for the time it runs. The pool has no upper
// bound and reuses the most recently returned thread first.
class ThreadPool : public ThreadRunner {
public:
    using ThreadInit = std::function<void()>;

    // The process-wide pool of threads at priority level `type` (0..4);
    // any other value gives the normal-priority pool. The first call creates
    // all five pools; they live until the process exits.
    static ThreadPool& Get(int type);

    // `threadInit`, when given, is the first task of every new pooled thread.
    explicit ThreadPool(int priorityLevel, ThreadInit threadInit = {});
    // Idle threads are stopped and joined. A thread busy at that moment ends
    // on its own once its task has returned.
    ~ThreadPool() override = default;

    // A task with a delay keeps its borrowed thread until it has run.
    void RunAsync(Task task, const TimeVal& delay = {}) override;
    void RunSync(Task task) override;
    // A pool is no single thread, so not even its own threads are "current".
    bool IsCurrentThread() const override { return false; }

    int priorityLevel() const { return level_; }
    std::size_t IdleThreadCount() const { return pool_.IdleCount(); }

private:
    ObjectPool<ThreadRunnerStdThread> pool_;
    const int level_;
};

}  // namespace vopa
