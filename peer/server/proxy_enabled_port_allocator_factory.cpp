#include "peer/server/proxy_enabled_port_allocator_factory.h"

std::unique_ptr<cricket::PortAllocator> ProxyEnabledPortAllocatorFactory::CreatePortAllocator(
    rtc::NetworkManager* networks, rtc::PacketSocketFactory* sockets) {
    // The connection gives the allocator its STUN and TURN servers itself.
    auto allocator = vopa::PortAllocatorFactory::CreatePortAllocator(networks, sockets);
    allocator->set_proxy(kUserAgent, proxy);
    if (minPort != -1 && maxPort != -1 && maxPort >= minPort) allocator->SetPortRange(minPort, maxPort);
    return allocator;
}
