#pragma once

#include <memory>

#include "base/rtc/message_pump_rtc.h"

namespace vopa {

class RtcThreadWithLibevent;

// A pump on an rtc::Thread of its own whose loop also serves a libevent
// event base, so libevent-based transports work on the same thread as the
// WebRTC objects. Messages posted before Start wait for it.
class MessagePumpRtcWithLibevent : public MessagePumpRtc {
public:
    MessagePumpRtcWithLibevent();
    // Returns at once: the thread is let go and destroyed 5 seconds later on
    // a thread of its own, so that whatever still refers to its event base
    // can let go first.
    ~MessagePumpRtcWithLibevent() override;

    // Starts the thread; later calls, and calls after Quit, do nothing.
    void Start() override;
    // Quits as MessagePumpRtc does, then ends the thread's loop and, called
    // from another thread, waits for the thread to end. Before Start it
    // only destroys what was posted.
    void Quit() override;
    event_base* GetEventBase() override;

private:
    std::unique_ptr<RtcThreadWithLibevent> thread_;
    std::atomic<bool> started_{false};
};

}  // namespace vopa
