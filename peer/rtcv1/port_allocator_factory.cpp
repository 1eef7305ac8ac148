/*
 * Supplies the library's standard network list and port allocator as defaults that a derived
 * factory can override.
 */
#include "peer/rtcv1/port_allocator_factory.h"

#include "api/peer_connection_interface.h"
#include "p2p/client/basic_port_allocator.h"

namespace vopa {

std::unique_ptr<rtc::NetworkManager> PortAllocatorFactory::CreateNetworkManager(rtc::SocketFactory* sockets) {
    return std::make_unique<rtc::BasicNetworkManager>(sockets);
}

std::unique_ptr<cricket::PortAllocator> PortAllocatorFactory::CreatePortAllocator(rtc::NetworkManager* networks,
                                                                                  rtc::PacketSocketFactory* sockets) {
    // The allocator keeps both raw pointers without owning them, so they must outlive it.
    return std::make_unique<cricket::BasicPortAllocator>(networks, sockets);
}

int PortAllocatorFactory::NetworkIgnoreMask() const {
    // Default-constructed options yield the library's own default mask.
    return webrtc::PeerConnectionFactoryInterface::Options().network_ignore_mask;
}

}  // namespace vopa
