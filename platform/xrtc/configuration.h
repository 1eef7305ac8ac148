#pragma once

#include <optional>
#include <string>

#include "api/peer_connection_interface.h"
#include "platform/xrtc/xrtc.h"
#include "rtc_base/proxy_info.h"

namespace vopa::platform::xrtc {

// What a configuration record asks of one peer connection.
struct ConnectionSettings {
    webrtc::PeerConnectionInterface::RTCConfiguration rtc;
    bool loopbackOnly = false;
    int minPort = 0;
    int maxPort = 0;
    rtc::ProxyInfo proxy;
    std::string proxyUserAgent;
};

void InitConfiguration(XRTC_RTCConfiguration& record);

// Nothing, with the reason in `error`, for a record that is not initialised
// or holds a value out of range or an identity that does not parse.
std::optional<ConnectionSettings> ReadConfiguration(const XRTC_RTCConfiguration& record, std::string& error);

}  // namespace vopa::platform::xrtc
