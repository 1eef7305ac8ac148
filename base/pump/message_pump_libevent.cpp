#include "base/pump/message_pump_libevent.h"

#include <event2/event.h>
#include <event2/thread.h>

#include <utility>

#include "base/logging/log.h"
#include "base/pump/libevent_setup.h"
#include "base/task/runner_checker.h"
#include "platform/alternate_signal_stack.h"

MessagePumpLibevent::MessagePumpLibevent(const std::shared_ptr<vopa::LogComponent>& parentLog,
                                         vopa::TimedTaskQueue::Clock monotonicClock)
    : log_(parentLog->CreateSubComponent("pump_le")),
      now_(std::move(monotonicClock)),
      base_(nullptr, &event_base_free), wake_(nullptr, &event_free) {
    vopa::SetUpLibeventOnce();
    base_.reset(event_base_new());
    if (!base_) {
        VOPA_LOG_ERROR(log_, "Cannot create the event base");
        return;
    }
    evthread_make_base_notifiable(base_.get());
    wake_.reset(event_new(base_.get(), -1, 0, &MessagePumpLibevent::OnWake, this));
    if (!wake_) VOPA_LOG_ERROR(log_, "Cannot create the wake event");
}

MessagePumpLibevent::~MessagePumpLibevent() {
    Quit();
    {
        // Still joinable only when the pump is destroyed on its own thread,
        // which cannot wait for itself.
        std::lock_guard lock(threadMutex_);
        if (thread_.joinable()) thread_.detach();
    }
    wake_.reset();
    base_.reset();
}

void MessagePumpLibevent::Start() {
    std::lock_guard lock(threadMutex_);
    if (thread_.joinable() || running_) return;
    if (!wake_) {
        VOPA_LOG_ERROR(log_, "Pump cannot start without its event loop");
        return;
    }
    quitting_ = false;
    running_ = true;  // before the thread exists: its first message may already ask
    try {
        thread_ = std::thread([this] {
            vopa::platform::EnsureAlternateSignalStack();
            VOPA_LOG_INFO(log_, "Pump thread started");
            Run();
            VOPA_LOG_INFO(log_, "Pump thread quiting");
        });
    } catch (...) {
        running_ = false;
        throw;
    }
}

std::optional<vopa::TimeVal> MessagePumpLibevent::DueAfter(uint32_t delayMs, const vopa::TimeVal* timeBase) const {
    if (delayMs == 0 && !timeBase) return std::nullopt;
    return (timeBase ? *timeBase : now_()) + vopa::TimeVal::FromMilliseconds(delayMs);
}

void MessagePumpLibevent::PostDelayed(MessageHandler* handler, std::unique_ptr<Mesg> message, uint32_t delayMs,
                                      const vopa::TimeVal* timeBase) {
    Enqueue({std::move(message), handler, {}}, DueAfter(delayMs, timeBase));
}

void MessagePumpLibevent::RunAsync(Task task, const vopa::TimeVal& delay) {
    Enqueue({nullptr, nullptr, std::move(task)}, DueAfter(DelayMilliseconds(delay), nullptr));
}

void MessagePumpLibevent::Enqueue(Delivery delivery, const std::optional<vopa::TimeVal>& due) {
    Delivery undeliverable;
    std::lock_guard lock(mutex_);
    if (loopState_ == LoopState::Ended || !wake_) {
        // Destroyed after the lock is released: the message's destructor may post.
        undeliverable = std::move(delivery);
        return;
    }
    bool armedLater = false;
    if (due) {
        armedLater = wakeState_ == WakeState::AtEarliest && *due < queue_.EarliestDue();
        queue_.Push(std::move(delivery), *due);
    } else if (queue_.HasDueItems() && queue_.LaterEmpty()) {
        // A burst: nothing due later to be ordered against, so no clock is read.
        queue_.PushDueAfterLast(std::move(delivery));
    } else {
        // Armed for the earliest, the wake may come late for this one; and
        // with a manual clock an overdue earliest waits for the wake, too.
        armedLater = wakeState_ == WakeState::AtEarliest;
        queue_.PushDue(std::move(delivery), now_());
    }
    if (wakeState_ == WakeState::Idle || armedLater) {
        // Made active rather than given a zero timeout: no timer work.
        event_active(wake_.get(), EV_TIMEOUT, 0);
        wakeState_ = WakeState::Soon;
    }
}

void MessagePumpLibevent::ArmWake(const vopa::TimeVal& in) {
    const timeval timeout{static_cast<time_t>(in.seconds), static_cast<suseconds_t>(in.microseconds)};
    event_add(wake_.get(), &timeout);
}

void MessagePumpLibevent::OnWake(evutil_socket_t, short, void* pump) {
    static_cast<MessagePumpLibevent*>(pump)->DeliverDue();
}

void MessagePumpLibevent::DeliverDue() {
    vopa::RunnerChecker(this).Check("MessagePumpLibevent::DeliverDue");
    {
        std::lock_guard lock(mutex_);
        // Once quit is asked, nothing more is delivered: the loop is ending.
        if (quitting_ || queue_.Empty()) {
            wakeState_ = WakeState::Idle;
            return;
        }
        const vopa::TimeVal now = now_();
        if (now < queue_.EarliestDue()) {
            ArmWake(vopa::TimeVal::Until(queue_.EarliestDue(), now));
            wakeState_ = WakeState::AtEarliest;
            return;
        }
        // The next pass looks at the queue again: posts meanwhile need no wake.
        wakeState_ = WakeState::Soon;
        queue_.TakeDue(now, delivering_);
    }
    for (auto& next : delivering_) {
        if (quitting_) break;
        // Destroyed right after its delivery, as it would be had it come alone.
        const Delivery delivery = std::move(next);
        delivery.Deliver();
    }
    // Outside the lock: what quitting left undelivered is destroyed unrun,
    // and a message's destructor may post.
    delivering_.clear();
    // The next pass waits for the loop's next turn: sockets and timers get
    // theirs during a long burst, and what is posted meanwhile is taken in
    // one go. (Made active again here, the event would run again at once.)
    ArmWake({});
}

void MessagePumpLibevent::Run() {
    pumpThread_ = std::this_thread::get_id();
    {
        std::lock_guard lock(mutex_);
        loopState_ = LoopState::Running;
    }
    event_base_loop(base_.get(), EVLOOP_NO_EXIT_ON_EMPTY);
    DiscardQueued();
    pumpThread_ = std::thread::id{};
}

void MessagePumpLibevent::DiscardQueued() {
    vopa::TimedQueue<Delivery> discarded;
    {
        std::lock_guard lock(mutex_);
        loopState_ = LoopState::Ended;
        discarded = std::exchange(queue_, {});
    }
    // Outside the lock: a message's destructor may post.
    discarded.Clear();
}

void MessagePumpLibevent::Quit() {
    std::thread pumpThread;
    {
        std::lock_guard lock(threadMutex_);
        if (!thread_.joinable()) return;
        if (!quitting_.exchange(true)) {
            VOPA_LOG_INFO(log_, "Signaling quit...");
            event_base_loopexit(base_.get(), nullptr);
        }
        if (IsPumpThread()) {
            VOPA_LOG_ERROR(log_, "Pump Thread quit called from the wrong thread!");
            return;
        }
        pumpThread = std::move(thread_);
    }
    VOPA_LOG_INFO(log_, "Waiting for pump thread to quit...");
    pumpThread.join();
    running_ = false;
    VOPA_LOG_INFO(log_, "Finished waiting for pump thread");
}

bool MessagePumpLibevent::IsPumpThread() const { return pumpThread_.load() == std::this_thread::get_id(); }

bool MessagePumpLibevent::IsRunning() const { return running_; }
