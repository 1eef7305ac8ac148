#pragma once

#include <cstdint>
#include <memory>

#include "p2p/base/port_allocator.h"
#include "peer/rtcv1/port_allocator_factory.h"
#include "rtc_base/proxy_info.h"

namespace rtc {
class NetworkManager;
class PacketSocketFactory;
}  // namespace rtc

// Makes the standard port allocators of "rtcv1" connections with the
// system's proxy and the server's local port range applied, so that relay
// and TCP traffic follows the Connect client's proxy. Reference-counted
// (rtc::RefCountedObject); the owner assigns the fields before use.
class ProxyEnabledPortAllocatorFactory : public vopa::PortAllocatorFactory {
public:
    static constexpr char kUserAgent[] = "vopa";

    std::unique_ptr<cricket::PortAllocator> CreatePortAllocator(rtc::NetworkManager* networks,
                                                                rtc::PacketSocketFactory* sockets) override;

    rtc::ProxyInfo proxy;
    // -1 leaves the library's range.
    int32_t minPort = -1;
    int32_t maxPort = -1;
};
