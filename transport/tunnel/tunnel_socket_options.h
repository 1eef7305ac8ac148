#pragma once

#include <memory>

#include "base/logging/log_component.h"
#include "rtc_base/socket.h"

namespace vopa {

// No delay and 131072-byte send and receive buffers on a tunnelled socket;
// an option that cannot be set is logged and the connection goes on.
void SetTunnelSocketOptions(const std::shared_ptr<LogComponent>& log, rtc::Socket& socket);

}  // namespace vopa
