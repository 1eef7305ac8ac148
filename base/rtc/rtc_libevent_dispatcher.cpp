/*
 * Answers readiness of the watched descriptor with one non-blocking libevent pass.
 */
#include "base/rtc/rtc_libevent_dispatcher.h"

#include "base/rtc/physical_socket_server_with_libevent.h"

namespace vopa {

void RtcLibeventDispatcher::OnEvent(uint32_t, int) { server_.RunLibeventOnce(); }

}  // namespace vopa
