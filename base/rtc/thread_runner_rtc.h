#pragma once

#include <atomic>
#include <mutex>

#include "base/task/queued_thread_runner.h"
#include "platform/rtc/rtc_message_handler.h"

namespace rtc {
class Thread;
}

namespace vopa {

// The runner of an rtc::Thread. Each such thread has one, made on first
// demand and kept for the rest of the process. Every post wakes the thread
// with a message to the runner; each run step clears the runner's messages
// and leaves at most one delayed message, for the earliest delayed task.
class ThreadRunnerRtc : public platform::RtcMessageHandler, public QueuedThreadRunner {
public:
    // The calling thread's runner; null when the calling thread is not an
    // rtc::Thread.
    static ThreadRunnerRtc* Current();

    // The runner of `thread`, for code that holds the thread but does not run
    // on it: asked for on that thread, so the caller waits for it. Null when
    // the thread is quitting.
    static ThreadRunner* RunnerFor(rtc::Thread& thread);

    // For the owner of `thread`, once it has stopped and before it is
    // deleted: its runner no longer reaches it and drops what is posted.
    static void Retire(rtc::Thread& thread);

    void RunAsync(Task task, const TimeVal& delay = {}) override;
    bool IsCurrentThread() const override;

    // Every message to the runner is a wake-up: one run step.
    void OnMessage(platform::RtcMessage& message) override;

protected:
    explicit ThreadRunnerRtc(rtc::Thread& thread);

    // Called by RunAsync with the lock held.
    void WakeUp() override;
    void RunStep() override;

private:
    // Orders posts against retirement.
    std::mutex mutex_;
    std::atomic<rtc::Thread*> thread_;
};

}  // namespace vopa
