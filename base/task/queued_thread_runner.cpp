/*
 * Puts posted tasks into a timed queue and wakes the runner's thread, which runs the due ones in
 * RunStep. RunSync from another thread is a RunAsync plus a wait on the caller's stack.
 */
#include "base/task/queued_thread_runner.h"

#include <condition_variable>
#include <mutex>

namespace vopa {

QueuedThreadRunner::QueuedThreadRunner(TimedTaskQueue::Clock monotonicClock, WakeUps wakeUps)
    : queue_(std::move(monotonicClock)), wakeUps_(wakeUps) {}

void QueuedThreadRunner::RunAsync(Task task, const TimeVal& delay) {
    const bool needed = queue_.Push(std::move(task), delay);
    if (needed || wakeUps_ == WakeUps::EveryPost) WakeUp();
}

void QueuedThreadRunner::RunStep() { queue_.RunDue(); }

void QueuedThreadRunner::RunSync(Task task) {
    if (IsCurrentThread()) {
        RunStep();
        task();
        return;
    }
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    RunAsync([&] {
        task();
        // Notifying under the lock keeps the waiter from returning and destroying `finished` while
        // notify_all still uses it.
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_all();
    });
    std::unique_lock lock(mutex);
    // The predicate covers a task that finished before the wait began.
    finished.wait(lock, [&] { return done; });
}

}  // namespace vopa
