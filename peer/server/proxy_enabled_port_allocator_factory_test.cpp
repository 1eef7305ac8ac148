/*
 * Checks that what is set on the factory's public fields reaches the allocators it makes. Each
 * call of the fixture's helper overwrites the fields of one shared factory and then asks it for a
 * new allocator, so no call depends on what an earlier one set. The tests read the port range,
 * proxy and user agent back from the allocator; no connection is made.
 */
#include "peer/server/proxy_enabled_port_allocator_factory.h"

#include <gtest/gtest.h>

#include <memory>

#include "p2p/base/basic_packet_socket_factory.h"
#include "rtc_base/network.h"
#include "rtc_base/physical_socket_server.h"
#include "rtc_base/ref_counted_object.h"

namespace {

class ProxyEnabledPortAllocatorFactoryTest : public ::testing::Test {
protected:
    std::unique_ptr<cricket::PortAllocator> Allocator(int32_t minPort, int32_t maxPort,
                                                           const rtc::ProxyInfo& proxy = {}) {
        factory_->minPort = minPort;
        factory_->maxPort = maxPort;
        factory_->proxy = proxy;
        return factory_->CreatePortAllocator(&networks_, &sockets_);
    }

    // Declared first because the network manager and socket factory below are built with its
    // address, and so it is also destroyed after them.
    rtc::PhysicalSocketServer socketServer_;
    rtc::BasicNetworkManager networks_{&socketServer_};
    rtc::BasicPacketSocketFactory sockets_{&socketServer_};
    rtc::scoped_refptr<ProxyEnabledPortAllocatorFactory> factory_{
        new rtc::RefCountedObject<ProxyEnabledPortAllocatorFactory>()};
};

TEST_F(ProxyEnabledPortAllocatorFactoryTest, TheServersRangeIsAppliedAndOnlyAValidOne) {
    struct Case {
        int32_t minPort;
        int32_t maxPort;
        int expectedMin;
        int expectedMax;
    };
    // Read from an allocator with no range set, so the test doesn't depend on the library's actual
    // numbers.
    const int defaultMin = Allocator(-1, -1)->min_port();
    const int defaultMax = Allocator(-1, -1)->max_port();
    // 40000 to 30000 is dropped because the maximum is below the minimum; -1 to 45385 is in order
    // but dropped because one end is unset.
    for (const Case& c : {Case{35385, 45385, 35385, 45385}, Case{-1, -1, defaultMin, defaultMax},
                          Case{40000, 30000, defaultMin, defaultMax}, Case{-1, 45385, defaultMin, defaultMax}}) {
        SCOPED_TRACE(c.minPort);
        const auto allocator = Allocator(c.minPort, c.maxPort);
        EXPECT_EQ(allocator->min_port(), c.expectedMin);
        EXPECT_EQ(allocator->max_port(), c.expectedMax);
    }
}

TEST_F(ProxyEnabledPortAllocatorFactoryTest, TheProxyIsCopiedWithTheUserAgent) {
    // The user agent is set even without a proxy, as the factory calls set_proxy unconditionally.
    EXPECT_EQ(Allocator(-1, -1)->proxy().type, rtc::PROXY_NONE);
    EXPECT_EQ(Allocator(-1, -1)->user_agent(), "vopa");
    rtc::ProxyInfo socks;
    socks.type = rtc::PROXY_SOCKS5;
    socks.address = rtc::SocketAddress("127.0.0.1", 1080);
    socks.username = "user";
    const auto allocator = Allocator(-1, -1, socks);
    EXPECT_EQ(allocator->proxy().type, rtc::PROXY_SOCKS5);
    EXPECT_EQ(allocator->proxy().address, socks.address);
    EXPECT_EQ(allocator->proxy().username, "user");
    EXPECT_EQ(allocator->user_agent(), "vopa");
}

}  // namespace
