/*
 * Applies each option on its own, so one that fails is logged and the later ones are still tried.
 */
#include "transport/tunnel/tunnel_socket_options.h"

#include "base/logging/log.h"

namespace vopa {

void SetTunnelSocketOptions(const std::shared_ptr<LogComponent>& log, rtc::Socket& socket) {
    // 131072 bytes, the same as TunnelRelay's buffer.
    constexpr int kBufferSize = 0x20000;
    if (socket.SetOption(rtc::Socket::OPT_NODELAY, 1) != 0) VOPA_LOG_ERROR(log, "Could not set no delay");
    if (socket.SetOption(rtc::Socket::OPT_SNDBUF, kBufferSize) != 0)
        VOPA_LOG_ERROR(log, "Could not set send buffer size");
    if (socket.SetOption(rtc::Socket::OPT_RCVBUF, kBufferSize) != 0)
        VOPA_LOG_ERROR(log, "Could not set recv buffer size");
}

}  // namespace vopa
