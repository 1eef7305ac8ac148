/*
 * Passes the library's event-log calls on to the virtual methods of a derived sink, through
 * registrations that hold a bare pointer to this object.
 */
#include "peer/xrtc/event_log_output_base.h"

#include <functional>

namespace xrtc {

EventLogOutputBase::EventLogOutputBase() : Object(XRTC_EventLogOutput_Create(this), false) {
    onWrite_.Register(get(), &XRTC_AddCallback_EventLogOutput_OnWrite, false,
                      std::function<void(const uint8_t*, size_t)>(
                          [this](const uint8_t* data, size_t length) { Write(data, length); }));
    // The answer goes back through the pointer, so it is written before the call returns.
    isActive_.Register(get(), &XRTC_AddCallback_EventLogOutput_IsActive, false,
                       std::function<void(bool*)>([this](bool* active) { *active = IsActive(); }));
    onFlush_.Register(get(), &XRTC_AddCallback_EventLogOutput_OnFlush, false,
                      std::function<void()>([this] { Flush(); }));
}

// The base's own destructor would be too late, as the derived overrides are gone by then.
void EventLogOutputBase::EndCallbacks() {
    onWrite_ = ScopedCallback();
    isActive_ = ScopedCallback();
    onFlush_ = ScopedCallback();
}

}  // namespace xrtc
