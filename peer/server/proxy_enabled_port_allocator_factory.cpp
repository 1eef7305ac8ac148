#include "peer/server/proxy_enabled_port_allocator_factory.h"

std::unique_ptr<cricket::BasicPortAllocator> ProxyEnabledPortAllocatorFactory::CreatePortAllocator(
    const cricket::ServerAddresses& stunServers, const std::vector<cricket::RelayServerConfig>& turnServers) {
    auto allocator = std::make_unique<cricket::BasicPortAllocator>(networks_, sockets_);
    allocator->SetConfiguration(stunServers, turnServers, 0, webrtc::NO_PRUNE);
    allocator->set_proxy(kUserAgent, proxy);
    if (minPort != -1 && maxPort != -1 && maxPort >= minPort) allocator->SetPortRange(minPort, maxPort);
    return allocator;
}
