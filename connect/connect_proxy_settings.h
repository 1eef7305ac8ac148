#pragma once

#include <cstdint>
#include <string>

#include "connect/connect_server_info.h"
#include "rtc_base/proxy_info.h"

namespace vopa {

struct ProxyHostPort {
    std::string host;
    uint16_t port = 0;

    friend bool operator==(const ProxyHostPort&, const ProxyHostPort&) = default;
};

// "[v6]:port" gives the address between the brackets; "host:port" with one
// colon the two sides; text with no colon or several is all host, port 0.
// A host over 511 characters, a missing "]" or a port outside 0..65535 gives
// an empty host and port 0.
ProxyHostPort SplitProxyAddress(const std::string& address);

// The settings for a log line: empty for automatic, "none", or an "https" or
// "socks5" URL whose user and password, when set, show as "XXXX".
std::string DescribeProxySettings(const ConnectProxySettings& settings);

// libwebrtc's form: automatic, none and unknown types all mean no proxy, with
// autodetection on.
rtc::ProxyInfo ToProxyInfo(const ConnectProxySettings& settings);

}  // namespace vopa
