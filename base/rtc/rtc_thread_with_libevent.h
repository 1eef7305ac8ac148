#pragma once

#include <memory>

#include "base/rtc/physical_socket_server_with_libevent.h"
#include "rtc_base/thread.h"

namespace vopa {

// An rtc::Thread whose loop also serves a libevent event base: its socket
// server, which it owns and which outlives the loop.
class RtcThreadWithLibevent : public rtc::Thread {
public:
    explicit RtcThreadWithLibevent(std::unique_ptr<PhysicalSocketServerWithLibevent> server);
    // Stops the loop before anything of this class goes.
    ~RtcThreadWithLibevent() override;

    PhysicalSocketServerWithLibevent& server() const { return server_; }

private:
    PhysicalSocketServerWithLibevent& server_;
};

}  // namespace vopa
