#pragma once

#include <cstddef>
#include <cstdint>

#include "peer/xrtc/object.h"
#include "peer/xrtc/scoped_callback.h"

namespace xrtc {

// Base of the program's sinks of a connection's RTC event log. Called on the
// library's event-log thread.
class EventLogOutputBase : public Object<XRTC_EventLogOutputOpaque> {
public:
    EventLogOutputBase();
    EventLogOutputBase(const EventLogOutputBase&) = delete;
    EventLogOutputBase& operator=(const EventLogOutputBase&) = delete;
    ~EventLogOutputBase() override = default;

    virtual void Write(const void* data, size_t length) = 0;
    // False stops the library's log.
    virtual bool IsActive() const = 0;
    virtual void Flush() = 0;

protected:
    // Ends the registrations, waiting for a call in flight. A derived class
    // calls it first in its destructor, before what the calls use goes.
    void EndCallbacks();

private:
    ScopedCallback onWrite_;
    ScopedCallback isActive_;
    ScopedCallback onFlush_;
};

}  // namespace xrtc
