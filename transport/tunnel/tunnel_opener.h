#pragma once

#include <memory>
#include <string>

#include "api/scoped_refptr.h"
#include "base/logging/log_component.h"
#include "base/time/time_val.h"
#include "peer/connect_stream_interface.h"

namespace vopa {

// Opens tunnels to peers: the peer-connection server's part that the
// loopback endpoint needs.
class TunnelOpener {
public:
    virtual ~TunnelOpener() = default;

    // A new connection's data-channel stream with `label`; null when none
    // could be made. Runs on the caller's thread when that is the opener's.
    virtual rtc::scoped_refptr<ConnectStreamInterface> CreateTunnel(const std::shared_ptr<LogComponent>& log,
                                                                     const std::string& peerId,
                                                                     const std::string& label, bool useRtcV2,
                                                                     const std::string& authCode,
                                                                     const TimeVal& connectTimeout) = 0;
};

}  // namespace vopa
