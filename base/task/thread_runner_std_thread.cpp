/*
 * Runs queued tasks on a dedicated thread. ThreadMain alternates between RunStep and a sleep
 * bounded by the queue's next delay, and WakeUp cuts that sleep short. Stop from another thread
 * posts the task that ends the loop and then joins, so running_ changes only on the runner's own
 * thread and needs no lock.
 */
#include "base/task/thread_runner_std_thread.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "base/logging/log.h"
#include "base/logging/log_dispatcher.h"
#include "platform/alternate_signal_stack.h"

namespace vopa {
namespace {

const std::shared_ptr<LogComponent>& Log() {
    static const auto log = Logger::Instance()->GetComponent("thread");
    return log;
}

}  // namespace

std::unique_ptr<ThreadRunnerStdThread> ThreadRunnerStdThread::Create(std::string name, int priorityLevel) {
    std::unique_ptr<ThreadRunnerStdThread> runner(new ThreadRunnerStdThread(std::move(name)));
    // Started only after the constructor has finished, so ThreadMain finds every member
    // initialised.
    runner->thread_ = std::thread(&ThreadRunnerStdThread::ThreadMain, runner.get(), priorityLevel);
    runner->threadId_.store(runner->thread_.get_id());
    return runner;
}

ThreadRunnerStdThread::ThreadRunnerStdThread(std::string name) : name_(std::move(name)) {}

ThreadRunnerStdThread::~ThreadRunnerStdThread() {
    if (IsCurrentThread()) {
        VOPA_LOG_ERROR(Log(), "Runner {} destroyed on its own thread", name_);
        // Flushed below because abort would otherwise end the process before the message is
        // delivered.
        LogDispatcher::Flush();
        std::abort();
    }
    // Joined while the members still exist, as ThreadMain uses them until it returns.
    Stop();
}

bool ThreadRunnerStdThread::IsCurrentThread() const { return threadId_.load() == std::this_thread::get_id(); }

void ThreadRunnerStdThread::Stop() {
    if (IsCurrentThread()) {
        running_ = false;
        return;
    }
    // A repeated call ends here, since join leaves thread_ not joinable.
    if (!thread_.joinable()) return;
    RunAsync([this] { running_ = false; });
    thread_.join();
    // The id may be handed to a new thread once this one is joined.
    threadId_.store({});
}

void ThreadRunnerStdThread::WakeUp() {
    std::lock_guard lock(wakeMutex_);
    // The flag keeps a wake-up that comes between NextDelay and the wait: the predicate sees it
    // and the thread does not sleep.
    wake_ = true;
    wakeUp_.notify_one();  // the runner's thread is the only waiter
}

void ThreadRunnerStdThread::ThreadMain(int priorityLevel) {
    platform::EnsureAlternateSignalStack();
    if (priorityLevel != ThreadPriority::Normal) SetThreadPriorityLevel(gettid(), priorityLevel);
    for (;;) {
        RunStep();
        if (!running_) return;
        // Taken before the wake mutex: the two locks are never held together.
        const auto delay = queue().NextDelay();
        std::unique_lock lock(wakeMutex_);
        const auto woken = [this] { return wake_; };
        if (delay) {
            wakeUp_.wait_for(lock, std::chrono::microseconds(delay->TotalMicroseconds()), woken);
        } else {
            wakeUp_.wait(lock, woken);
        }
        wake_ = false;
    }
}

}  // namespace vopa
