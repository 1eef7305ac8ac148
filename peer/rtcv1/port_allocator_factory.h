#pragma once

#include <memory>

#include "rtc_base/ref_count.h"
#include "p2p/base/port_allocator.h"
#include "rtc_base/network.h"
#include "rtc_base/socket_factory.h"

namespace rtc {
class PacketSocketFactory;
}

namespace vopa {

// Makes what an rtcv1 connection gathers its candidates with, on the
// connection's own network thread. The defaults are the library's standard
// network list and port allocator; the peer-connection server's factory
// applies the proxy and the port range to the allocator.
class PortAllocatorFactory : public rtc::RefCountInterface {
public:
    virtual std::unique_ptr<rtc::NetworkManager> CreateNetworkManager(rtc::SocketFactory* sockets);
    virtual std::unique_ptr<cricket::PortAllocator> CreatePortAllocator(rtc::NetworkManager* networks,
                                                                        rtc::PacketSocketFactory* sockets);
    // Adapter types left out of gathering (rtc::AdapterType bits).
    virtual int NetworkIgnoreMask() const;
};

}  // namespace vopa
