#pragma once

#include <functional>
#include <memory>

#include "base/pump/message_pump.h"
#include "base/pump/message_pump_kind.h"

namespace rtc {
class Thread;
}

namespace vopa {

class LogComponent;
class MessagePumpRtc;

// The thread a session's transports, session manager and protocol client run
// on, made from the pump choice: the Connect client's signalling thread
// (borrowed, never stopped here), an rtc::Thread of the session's own that
// also serves libevent, or a libevent loop of its own. Running once made.
class SessionPump {
public:
    // `signalingThread` serves only the shared kind.
    SessionPump(MessagePumpKind kind, const std::shared_ptr<LogComponent>& parentLog, rtc::Thread* signalingThread);
    SessionPump(const SessionPump&) = delete;
    SessionPump& operator=(const SessionPump&) = delete;
    // Stops the pump when Stop did not.
    ~SessionPump();

    MessagePumpKind kind() const { return kind_; }
    MessagePump& pump() { return *pump_; }
    // The pump of the two rtc::Thread kinds; null for the libevent one.
    MessagePumpRtc* rtcPump() { return rtcPump_; }

    // The ordered end of a session: `teardown` (the session manager, then the
    // chain, then the protocol client) runs on the pump thread while the
    // caller waits, then the pump stops. False when the pump no longer ran it.
    bool Stop(const std::function<void()>& teardown);

private:
    const MessagePumpKind kind_;
    std::unique_ptr<MessagePump> pump_;
    MessagePumpRtc* rtcPump_ = nullptr;
    bool stopped_ = false;
};

}  // namespace vopa
