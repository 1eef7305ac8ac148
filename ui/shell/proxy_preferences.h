#pragma once

#include "connect/connect_server_info.h"

namespace vopa {

class Preferences;

// The proxy the user chose: "ProxyType" (unknown values are automatic),
// "ProxyAddress", "ProxyUsername" and the secure "ProxyPassword".
ConnectProxySettings ProxySettingsFromPreferences(const Preferences& preferences);

}  // namespace vopa
