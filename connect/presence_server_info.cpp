/*
 * Turns one server entry of a presence message into a ConnectServerInfo, setting members first and
 * deriving text properties from them. The message's own pairs are written last, so they can
 * replace a derived property but not the member behind it.
 */
#include "connect/presence_server_info.h"

#include <fmt/format.h>

#include <array>

namespace vopa {

ConnectServerInfo ServerInfoFromPresence(const std::string& peerId, const connect::ConnectVopaMesgServerInfo& server,
                                         const std::vector<MacAddress>& macAddresses,
                                         const std::vector<int32_t>& serverTypes) {
    static constexpr std::array<const char*, 5> kOsNames = {"unknown", "win", "mac", "android", "ios"};
    ConnectServerInfo info;
    info.peerId = peerId;
    info.serverId = server.tunnel_id();
    info.winUser = server.win_user();
    info.properties["winuser"] = info.winUser;
    info.name = server.name();
    info.properties["name"] = info.name;
    info.osType = server.os_type();
    // A number outside the table, such as 5, gets no "os" property, while osType still keeps it.
    // The lower bound matters because the cast would turn -1 into a huge index.
    if (info.osType >= 0 && info.osType < static_cast<int32_t>(kOsNames.size())) {
        info.properties["os"] = kOsNames[static_cast<size_t>(info.osType)];
    }
    const auto& version = server.os_version();
    info.osVersion = {version.number_1(), version.number_2(), version.number_3(), version.number_4()};
    info.properties["os-ver"] = fmt::format("{}.{}.{}.{}", info.osVersion[0], info.osVersion[1], info.osVersion[2],
                                            info.osVersion[3]);
    info.macAddresses = macAddresses;
    info.serverTypes = serverTypes;
    // Assignment overwrites, so a key that is published twice ends with its later value.
    for (const auto& pair : server.properties()) info.properties[pair.key()] = pair.value();
    return info;
}

}  // namespace vopa
