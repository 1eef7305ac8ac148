#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "p2p/base/port_allocator.h"
#include "p2p/client/basic_port_allocator.h"
#include "rtc_base/proxy_info.h"
#include "rtc_base/ref_count.h"

namespace rtc {
class NetworkManager;
class PacketSocketFactory;
}  // namespace rtc

// Makes the standard port allocators of "rtcv1" connections with the
// system's proxy and the server's local port range applied, so that relay
// and TCP traffic follows the Connect client's proxy. Reference-counted
// (rtc::RefCountedObject); the owner assigns the fields before use.
class ProxyEnabledPortAllocatorFactory : public rtc::RefCountInterface {
public:
    static constexpr char kUserAgent[] = "vopa";

    // Both must outlive every allocator made; they belong to the thread
    // the allocators work on.
    ProxyEnabledPortAllocatorFactory(rtc::NetworkManager* networks, rtc::PacketSocketFactory* sockets)
        : networks_(networks), sockets_(sockets) {}

    std::unique_ptr<cricket::BasicPortAllocator> CreatePortAllocator(
        const cricket::ServerAddresses& stunServers, const std::vector<cricket::RelayServerConfig>& turnServers);

    rtc::ProxyInfo proxy;
    // -1 leaves the library's range.
    int32_t minPort = -1;
    int32_t maxPort = -1;

private:
    rtc::NetworkManager* const networks_;
    rtc::PacketSocketFactory* const sockets_;
};
