/*
 * Turns messages into closures on the bound thread's runner. Each closure owns its message, so
 * dropping a queued closure destroys the message undelivered. Quitting sets a flag that refuses
 * later posts and empties the queue, on the pump thread if that can still run it.
 */
#include "base/rtc/message_pump_rtc.h"

#include <utility>

#include "rtc_base/thread.h"

namespace vopa {

MessagePumpRtc::MessagePumpRtc() = default;

MessagePumpRtc::~MessagePumpRtc() { runner_.SetThread(nullptr); }

void MessagePumpRtc::SetThread(rtc::Thread* thread) { runner_.SetThread(thread); }

void MessagePumpRtc::PostDelayed(MessageHandler* handler, std::unique_ptr<Mesg> message, uint32_t delayMs,
                                 const TimeVal*) {
    if (quitting_) return;
    runner_.Post([handler, message = std::move(message)] { handler->OnMessage(message.get()); }, delayMs);
}

void MessagePumpRtc::Quit() {
    if (runner_.thread() == nullptr) return;
    // A thread that is quitting itself runs nothing more; stop here then.
    if (!runner_.Send([this] { StopDelivering(); })) StopDelivering();
}

void MessagePumpRtc::StopDelivering() {
    // Set before the clear, so that a post made once the queue is empty is refused.
    quitting_ = true;
    runner_.Clear();
}

bool MessagePumpRtc::IsPumpThread() const {
    rtc::Thread* thread = runner_.thread();
    return thread != nullptr && thread == rtc::Thread::Current();
}

bool MessagePumpRtc::IsRunning() const { return runner_.thread() != nullptr; }

}  // namespace vopa
