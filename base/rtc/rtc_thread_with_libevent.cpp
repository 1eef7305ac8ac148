/*
 * Ties an rtc::Thread to its libevent socket server.
 */
#include "base/rtc/rtc_thread_with_libevent.h"

#include <utility>

namespace vopa {

// The argument is moved from by the time server_ is bound, hence socketserver().
RtcThreadWithLibevent::RtcThreadWithLibevent(std::unique_ptr<PhysicalSocketServerWithLibevent> server)
    : rtc::Thread(std::move(server), /*do_init=*/false),
      server_(static_cast<PhysicalSocketServerWithLibevent&>(*socketserver())) {
    DoInit();
}

RtcThreadWithLibevent::~RtcThreadWithLibevent() { Stop(); }

}  // namespace vopa
