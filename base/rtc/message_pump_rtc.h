#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/pump/message_pump.h"
#include "base/rtc/rtc_thread_runner.h"

namespace rtc {
class Thread;
}

namespace vopa {

// A pump on an rtc::Thread it borrows (the cloud client's signalling
// thread): messages become the thread's own messages and are delivered in
// the order of their due times. It has no libevent loop, and Start and Run do
// nothing, as the thread runs its own loop.
class MessagePumpRtc : public MessagePump {
public:
    MessagePumpRtc();
    MessagePumpRtc(const MessagePumpRtc&) = delete;
    MessagePumpRtc& operator=(const MessagePumpRtc&) = delete;
    // Unbinds as SetThread does.
    ~MessagePumpRtc() override;

    // Binds the pump to `thread` (none when null). The old thread's queued
    // messages are destroyed undelivered, and a message running there is
    // waited for, about 500 ms at most.
    void SetThread(rtc::Thread* thread);
    // The bound thread; null when none is.
    rtc::Thread* thread() const { return runner_.thread(); }

    void Start() override {}
    // The time base is not used: the thread counts from now. Without a
    // thread, or once quit, the message is destroyed at once.
    void PostDelayed(MessageHandler* handler, std::unique_ptr<Mesg> message, uint32_t delayMs,
                     const TimeVal* timeBase = nullptr) override;
    void Run() override {}
    // Returns once the thread has run the quit: from then on nothing more is
    // delivered, and what was queued is destroyed undelivered.
    void Quit() override;
    bool IsPumpThread() const override;
    // True while a thread is bound.
    bool IsRunning() const override;
    event_base* GetEventBase() override { return nullptr; }

protected:
    // Nothing is delivered from now on; what is queued is destroyed.
    void StopDelivering();

private:

    std::atomic<bool> quitting_{false};
    RtcThreadRunner runner_;
};

}  // namespace vopa
