#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/strings/mac_address.h"

namespace vopa {

// One server that a device offers, as another device's presence describes it.
struct ConnectServerInfo {
    // A local server that incoming tunnels may reach is described by
    // serverId, address and port; a remote device's server leaves address
    // and port unset.
    int64_t port = 0;
    // "winuser", "name", "os", "os-ver" and every pair the server published.
    std::map<std::string, std::string> properties;
    std::string peerId;
    std::string serverId;
    std::string address;
    std::array<int32_t, 4> osVersion{};
    std::string name;
    std::string winUser;
    // 0 not known, 1 Windows, 2 macOS, 3 Android, 4 iOS.
    int32_t osType = 0;
    // 1 RDP, 2 VNC, 3 Corran; 0 (what presence gives) lets serverId decide.
    int32_t protocolCode = 0;
    std::vector<MacAddress> macAddresses;
    std::vector<int32_t> serverTypes;

    friend bool operator==(const ConnectServerInfo&, const ConnectServerInfo&) = default;
};

// Same values as the "ProxyType" preference.
enum class ConnectProxyType : int32_t { Automatic = 0, None = 1, Https = 2, Socks5 = 3 };

struct ConnectProxySettings {
    ConnectProxyType type = ConnectProxyType::Automatic;
    // "host:port", "a.b.c.d:port" or "[v6 address]:port".
    std::string address;
    std::string username;
    std::string password;

    friend bool operator==(const ConnectProxySettings&, const ConnectProxySettings&) = default;
};

}  // namespace vopa
