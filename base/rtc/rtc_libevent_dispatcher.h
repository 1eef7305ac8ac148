#pragma once

#include <cstdint>

#include "rtc_base/physical_socket_server.h"

namespace vopa {

class PhysicalSocketServerWithLibevent;

// The socket server's dispatcher for the libevent sockets: it watches one
// descriptor that is readable while any of them is ready, and lets libevent
// run their callbacks then.
class RtcLibeventDispatcher : public rtc::Dispatcher {
public:
    RtcLibeventDispatcher(int watchedDescriptor, PhysicalSocketServerWithLibevent& server)
        : descriptor_(watchedDescriptor), server_(server) {}
    RtcLibeventDispatcher(const RtcLibeventDispatcher&) = delete;
    RtcLibeventDispatcher& operator=(const RtcLibeventDispatcher&) = delete;

    uint32_t GetRequestedEvents() override { return rtc::DE_READ; }
    // Whatever became ready, libevent sorts it out.
    void OnEvent(uint32_t ready, int error) override;
    int GetDescriptor() override { return descriptor_; }
    bool IsDescriptorClosed() override { return false; }

private:
    const int descriptor_;
    PhysicalSocketServerWithLibevent& server_;
};

}  // namespace vopa
