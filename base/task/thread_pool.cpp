#include "base/task/thread_pool.h"

#include <array>
#include <memory>
#include <thread>

namespace vopa {
namespace {

// A runner whose pool is gone by the time its own thread gives it back
// cannot be joined there: a short-lived thread stops and deletes it instead.
void DestroyRunner(ThreadRunnerStdThread* runner) {
    std::unique_ptr<ThreadRunnerStdThread> owned(runner);
    if (owned->IsCurrentThread()) std::thread([doomed = std::move(owned)] {}).detach();
}

}  // namespace

ThreadPool& ThreadPool::Get(int type) {
    // Created together on first use, destroyed at exit in reverse order. The
    // pooled threads need no per-thread set-up here (no COM apartments).
    static std::array<ThreadPool, 5> pools{ThreadPool(0), ThreadPool(1), ThreadPool(2), ThreadPool(3),
                                           ThreadPool(4)};
    if (type < 0 || type >= static_cast<int>(pools.size())) type = ThreadPriority::Normal;
    return pools[static_cast<size_t>(type)];
}

ThreadPool::ThreadPool(int priorityLevel, ThreadInit threadInit)
    : pool_(
          [priorityLevel, threadInit = std::move(threadInit)] {
              auto runner = ThreadRunnerStdThread::Create("tp", priorityLevel);
              if (threadInit) runner->RunAsync(threadInit);
              return runner;
          },
          &DestroyRunner),
      level_(priorityLevel) {}

void ThreadPool::RunAsync(Task task, const TimeVal& delay) {
    // Shared so that the task can carry the borrowed runner (tasks are copyable).
    auto borrowed = std::make_shared<ObjectPool<ThreadRunnerStdThread>::Handle>(pool_.Acquire());
    ThreadRunnerStdThread& runner = **borrowed;
    runner.RunAsync(
        [task = std::move(task), borrowed] {
            task();
            // Idle again only once its task has finished.
            borrowed->reset();
        },
        delay);
}

void ThreadPool::RunSync(Task task) {
    const auto borrowed = pool_.Acquire();
    borrowed->RunSync(std::move(task));
}

}  // namespace vopa
