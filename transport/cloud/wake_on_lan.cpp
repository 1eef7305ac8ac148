/*
 * Builds the wake-on-LAN magic packet for an adapter and broadcasts it on the local IPv4 networks.
 * SendWakeOnLanMagicPackets checks the address, builds the packet, takes the shared UDP socket,
 * reads the interface list and sends once per broadcast address found. Failures before the sends
 * end the call with false, while a failed send only affects its own network.
 */
#include "transport/cloud/wake_on_lan.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/logging/log.h"
#include "base/logging/logger.h"

namespace vopa {
namespace {

const std::shared_ptr<LogComponent>& WolLog() {
    static const std::shared_ptr<LogComponent> log = Logger::Instance()->GetComponent("net.wol");
    return log;
}

// One socket for the life of the process, shared by every job; -1 until a
// creation succeeds.
int SharedSocket() {
    // Without the lock, two first callers could each create a socket and one would be lost.
    static std::mutex mutex;
    static int socketFd = -1;
    const std::lock_guard lock(mutex);
    if (socketFd < 0) socketFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return socketFd;
}

// The directed broadcast address of each interface's first IPv4 address,
// in interface order; networks with prefix length 0 have none.
std::vector<in_addr_t> BroadcastAddresses(const ifaddrs* list) {
    std::set<std::string> seen;
    std::vector<in_addr_t> addresses;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_netmask) continue;
        // The name is noted only after the IPv4 check, so an interface's entries of other families
        // do not use up its turn.
        if (!seen.insert(entry->ifa_name).second) continue;
        const in_addr_t address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        const in_addr_t mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr;
        // An all-zero mask would turn every address into 255.255.255.255.
        if (mask == 0) continue;
        addresses.push_back(address | ~mask);
    }
    return addresses;
}

}  // namespace

WakeOnLanPacket MakeWakeOnLanPacket(const MacAddress& mac) {
    WakeOnLanPacket packet;
    std::fill_n(packet.begin(), 6, uint8_t{0xFF});
    // The copies start at 6, 12 and so on up to 96, and the last one ends exactly at byte 102.
    for (size_t offset = 6; offset < packet.size(); offset += mac.size()) {
        std::copy(mac.begin(), mac.end(), packet.begin() + offset);
    }
    return packet;
}

bool IsWakeableMacAddress(const MacAddress& mac) {
    return mac != MacAddress{} && mac != MacAddress{0x02, 0, 0, 0, 0, 0};
}

bool SendWakeOnLanMagicPackets(const MacAddress& mac) {
    const auto& log = WolLog();
    if (!IsWakeableMacAddress(mac)) {
        VOPA_LOG_ERROR(log, "Invalid Mac address, not sending WOL");
        return false;
    }
    const WakeOnLanPacket packet = MakeWakeOnLanPacket(mac);

    const int socketFd = SharedSocket();
    if (socketFd < 0) {
        VOPA_LOG_ERROR(log, "Could not create dgram socket: {}", errno);
        return false;
    }
    const int on = 1;
    // Linux refuses a send to a broadcast address on a socket without this option. Setting it
    // again on the shared socket changes nothing.
    if (setsockopt(socketFd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
        VOPA_LOG_ERROR(log, "Could not set socket option to broadcast: {}", errno);
        return false;
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        VOPA_LOG_ERROR(log, "GAA failed: {}", errno);
        return false;
    }
    const std::vector<in_addr_t> broadcasts = BroadcastAddresses(list);
    // The addresses were copied out by value, so the list can go before the sends.
    freeifaddrs(list);

    for (const in_addr_t broadcast : broadcasts) {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(kWakeOnLanPort);
        target.sin_addr.s_addr = broadcast;
        if (sendto(socketFd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                   sizeof(target)) < 0) {
            VOPA_LOG_ERROR(log, "sendto failed: {}", errno);
        }
    }
    return true;
}

}  // namespace vopa
