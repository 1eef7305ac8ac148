#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/task/queued_thread_runner.h"
#include "base/task/thread_priority.h"

namespace vopa {

// A runner with a thread of its own, which does nothing but run the
// runner's tasks. It sleeps until the next task is due or a new one arrives.
class ThreadRunnerStdThread : public QueuedThreadRunner {
public:
    // The thread runs before this returns, at `priorityLevel` (ThreadPriority);
    // a level the system refuses is logged and the thread runs at normal
    // priority. Throws std::system_error when no thread can be started.
    static std::unique_ptr<ThreadRunnerStdThread> Create(std::string name,
                                                         int priorityLevel = ThreadPriority::Normal);

    // Stops the thread; pending tasks are dropped unrun. Destroying the runner
    // from one of its own tasks is a fault: the thread cannot join itself.
    ~ThreadRunnerStdThread() override;

    bool IsCurrentThread() const override;

    // From another thread: every task that is due, or falls due before the
    // thread finds nothing due, still runs; then the thread ends and is
    // joined. Later tasks never run. On the runner's own thread it only ends
    // the loop after the current pass. Idempotent.
    void Stop();

    const std::string& name() const { return name_; }

protected:
    void WakeUp() override;

private:
    explicit ThreadRunnerStdThread(std::string name);
    void ThreadMain(int priorityLevel);

    const std::string name_;
    std::mutex wakeMutex_;
    std::condition_variable wakeUp_;
    bool wake_ = false;    // guarded by wakeMutex_
    bool running_ = true;  // only touched on the runner's own thread
    std::atomic<std::thread::id> threadId_;
    std::thread thread_;
};

}  // namespace vopa
