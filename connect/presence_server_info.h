#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/strings/mac_address.h"
#include "connect/connect_server_info.h"
#include "proto/connect/peer_payload.pb.h"

namespace vopa {

// One server of another device's presence as this client describes it: the
// record's members, and the properties "winuser", "name", "os" (for a known
// OS kind) and "os-ver", which the server's own key/value pairs may
// override.
ConnectServerInfo ServerInfoFromPresence(const std::string& peerId, const connect::ConnectVopaMesgServerInfo& server,
                                         const std::vector<MacAddress>& macAddresses,
                                         const std::vector<int32_t>& serverTypes);

}  // namespace vopa
