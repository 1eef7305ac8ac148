#pragma once

#include <string>

namespace vopa {

// One STUN or TURN server. The host name is set when the url names the
// server by address, for TLS to check its certificate against.
struct RtcIceServer {
    std::string url;
    std::string username;
    std::string credential;
    std::string hostname;

    bool operator==(const RtcIceServer&) const = default;
};

}  // namespace vopa
