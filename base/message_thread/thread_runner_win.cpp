/*
 * Drives a thread's task runner from its message queue. WakeUp and Quit just post a thread
 * message, which ends the wait in RunLoop; the loop then empties the queue, runs a step of tasks
 * and sleeps again until the next task is due or another message arrives. Current ties the runner
 * to the calling thread, while a process-wide registry owns it, so references to it outlast the
 * thread.
 */
#include "base/message_thread/thread_runner_win.h"

#include <chrono>
#include <mutex>
#include <vector>

#include "base/logging/log.h"
#include "base/message_thread/broadcast_window.h"
#include "platform/message_queue.h"
#include "platform/top_level_windows.h"
#include "platform/window_message.h"

namespace vopa {
namespace {

const std::shared_ptr<LogComponent>& Log() {
    static const auto log = Logger::Instance()->GetComponent("runner_win");
    return log;
}

// Owns every runner ever made; never destroyed, as other threads may post
// to a runner while the process ends.
class RunnerRegistry {
public:
    static RunnerRegistry& Instance() {
        static auto* registry = new RunnerRegistry;
        return *registry;
    }

    ThreadRunnerWin* Keep(std::unique_ptr<ThreadRunnerWin> runner) {
        std::lock_guard lock(mutex_);
        runners_.push_back(std::move(runner));
        // The vector holds pointers, so this address stays valid when later runners make it grow.
        return runners_.back().get();
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<ThreadRunnerWin>> runners_;
};

thread_local ThreadRunnerWin* currentRunner = nullptr;

}  // namespace

ThreadRunnerWin& ThreadRunnerWin::Current() {
    if (currentRunner == nullptr) {
        currentRunner = RunnerRegistry::Instance().Keep(std::unique_ptr<ThreadRunnerWin>(new ThreadRunnerWin));
    }
    return *currentRunner;
}

ThreadRunnerWin::ThreadRunnerWin() : log_(Log()), messages_(platform::MessageQueue::ForCurrentThread()) {}

ThreadRunnerWin::~ThreadRunnerWin() = default;

bool ThreadRunnerWin::IsCurrentThread() const { return messages_->IsCurrentThread(); }

void ThreadRunnerWin::SetWindow(std::unique_ptr<BroadcastWindow> window) { window_ = std::move(window); }

void ThreadRunnerWin::WakeUp() { PostThreadMessage(platform::kUserMessage); }

void ThreadRunnerWin::Quit() { PostThreadMessage(platform::kQuitMessage); }

void ThreadRunnerWin::PostThreadMessage(uint32_t message) {
    // Window 0 marks a thread message, which RunLoop takes without dispatching. A failed post is
    // logged and the caller is not told.
    if (const int error = messages_->Post({0, message, 0, 0}); error != 0) {
        VOPA_LOG_ERROR(log_, "PostThreadMessage failed: {}", error);
    }
}

void ThreadRunnerWin::RunLoop() {
    for (;;) {
        while (const auto message = messages_->Take()) {
            if (message->message == platform::kQuitMessage) {
                VOPA_LOG_INFO(log_, "Quiting message pump");
                return;
            }
            // Thread messages, the wake-up among them, have done their job
            // by waking the thread.
            if (message->window != 0) platform::DispatchWindowMessage(*message);
        }
        RunStep();
        // Read after the step, so that tasks added by the tasks just run count too. Without a next
        // task the wait has no time limit and only a message ends it.
        const auto delay = queue().NextDelay();
        messages_->Wait(delay ? std::optional(std::chrono::microseconds(delay->TotalMicroseconds())) : std::nullopt);
        VOPA_LOG_TRACE(log_, "Wait finished");
    }
}

}  // namespace vopa
