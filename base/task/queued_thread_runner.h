#pragma once

#include "base/task/thread_runner.h"
#include "base/task/timed_task_queue.h"

namespace vopa {

// The common body of the runners that keep their pending tasks in a
// TimedTaskQueue. A concrete runner says how its thread is woken (WakeUp)
// and calls RunStep from that thread when woken.
class QueuedThreadRunner : public ThreadRunner {
public:
    void RunAsync(Task task, const TimeVal& delay = {}) override;

    // On the runner's own thread, due tasks run first and then `task` inline.
    // From any other thread, `task` is posted and the caller waits until it
    // has run; a runner whose thread no longer runs tasks never returns.
    void RunSync(Task task) override;

protected:
    // When WakeUp is called for a post.
    enum class WakeUps {
        // Only for a post the thread would not otherwise see in time: a burst
        // of posts wakes it once.
        WhenNeeded,
        // For every post, for a thread whose wake-ups cannot be coalesced.
        EveryPost,
    };

    explicit QueuedThreadRunner(TimedTaskQueue::Clock monotonicClock = &TimeVal::Now,
                                WakeUps wakeUps = WakeUps::WhenNeeded);

    // Makes the runner's thread call RunStep soon, or once the next task is due.
    virtual void WakeUp() = 0;
    // One pass over the due tasks; runners that must re-arm a timer extend it.
    virtual void RunStep();

    TimedTaskQueue& queue() { return queue_; }

private:
    TimedTaskQueue queue_;
    const WakeUps wakeUps_;
};

}  // namespace vopa
