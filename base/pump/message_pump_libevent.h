#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <event2/util.h>

#include "base/logging/log_component.h"
#include "base/pump/adaptive_mutex.h"
#include "base/pump/message_pump.h"
#include "base/task/timed_queue.h"
#include "base/task/timed_task_queue.h"

struct event;

// A pump with a thread of its own that runs a libevent loop. Messages wait in
// a heap ordered by due time, then by posting order, and one timer event on
// the loop wakes the thread for the earliest of them. A message due at once
// that follows others due at once while none waits for later shares their
// due time: a burst reads the clock once. A closure posted with RunAsync
// waits in the queue itself rather than in a message of its own. Each pass
// delivers what is due when it starts, then leaves the loop a turn before
// the next, so sockets and timers are served during a long burst.
class MessagePumpLibevent : public MessagePump {
public:
    // Logs on the child "<parent>.pump_le" of `parentLog`. Delays count on
    // `monotonicClock` (a manual one in tests: what it makes due is delivered
    // at the next post).
    explicit MessagePumpLibevent(const std::shared_ptr<vopa::LogComponent>& parentLog,
                                 vopa::TimedTaskQueue::Clock monotonicClock = &vopa::TimeVal::Now);
    MessagePumpLibevent(const MessagePumpLibevent&) = delete;
    MessagePumpLibevent& operator=(const MessagePumpLibevent&) = delete;
    // Quits first; messages never delivered are destroyed unrun.
    ~MessagePumpLibevent() override;

    // Starts the pump thread; throws std::system_error when it cannot be made.
    void Start() override;
    // Messages posted before Start wait for it; messages posted once the loop
    // has ended are destroyed at once, undelivered.
    void PostDelayed(MessageHandler* handler, std::unique_ptr<Mesg> message, uint32_t delayMs,
                     const vopa::TimeVal* timeBase = nullptr) override;
    void RunAsync(Task task, const vopa::TimeVal& delay = {}) override;
    void Run() override;
    // Ends the loop after the message being delivered, if any; messages still
    // queued are destroyed unrun. Called on the pump thread it cannot wait:
    // the thread is then joined by the next Quit from another thread (the
    // destructor at the latest).
    void Quit() override;
    bool IsPumpThread() const override;
    bool IsRunning() const override;
    event_base* GetEventBase() override { return base_.get(); }

private:
    // A message for its handler, or a closure, which runs as it is: the
    // posting thread writes it straight into the queue, so a burst of
    // closures costs no allocation and its memory passes between the threads
    // once.
    struct Delivery {
        std::unique_ptr<Mesg> message;
        MessageHandler* handler = nullptr;
        Task task;

        void Deliver() const {
            if (handler != nullptr) {
                handler->OnMessage(message.get());
            } else {
                task();
            }
        }
    };
    enum class LoopState { NotStarted, Running, Ended };
    // What the wake event is set to do. A post arms it only when it would
    // come too late: a burst of posts arms it once.
    enum class WakeState {
        Idle,        // not armed: the heap is empty
        Soon,        // armed to fire at once, or the pump thread is delivering
        AtEarliest,  // armed for the due time of the heap's earliest message
    };

    static void OnWake(evutil_socket_t fd, short events, void* pump);
    // When a post made now with that delay comes due; none when at once.
    std::optional<vopa::TimeVal> DueAfter(uint32_t delayMs, const vopa::TimeVal* timeBase) const;
    // Without `due` the message is due at once, at the time it is queued.
    void Enqueue(Delivery delivery, const std::optional<vopa::TimeVal>& due);
    void DeliverDue();
    void DiscardQueued();
    void ArmWake(const vopa::TimeVal& in);

    const std::shared_ptr<vopa::LogComponent> log_;
    const vopa::TimedTaskQueue::Clock now_;
    std::unique_ptr<event_base, void (*)(event_base*)> base_;
    std::unique_ptr<event, void (*)(event*)> wake_;

    std::mutex threadMutex_;  // guards thread_ in Start and Quit
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> quitting_{false};
    std::atomic<std::thread::id> pumpThread_{};

    // On cache lines of their own: posting threads write these, while the
    // pump thread reads quitting_ before every delivery.
    alignas(64) AdaptiveMutex mutex_;  // guards the fields below; taken before the base's own lock
    vopa::TimedQueue<Delivery> queue_;
    LoopState loopState_ = LoopState::NotStarted;
    WakeState wakeState_ = WakeState::Idle;

    // The due messages of one pass, taken from the queue in one go; only
    // touched on the pump thread.
    alignas(64) std::vector<Delivery> delivering_;
};
