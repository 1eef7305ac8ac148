/*
 * Swaps the network discovery of any rtcv1 allocator factory for a loopback one, so tests don't
 * depend on the machine's interfaces.
 */
#pragma once

#include <memory>

#include "peer/rtcv1/port_allocator_factory.h"
#include "platform/rtc/loopback_network_manager.h"

namespace vopa::testing {

// An rtcv1 allocator factory `Factory` that gathers on 127.0.0.1 only.
template <typename Factory>
class LoopbackNetworks : public Factory {
public:
    std::unique_ptr<rtc::NetworkManager> CreateNetworkManager(rtc::SocketFactory*) override {
        return std::make_unique<platform::LoopbackNetworkManager>();
    }
    // An empty mask excludes no adapter type, so the loopback network isn't filtered out.
    int NetworkIgnoreMask() const override { return 0; }
};

using LoopbackPortAllocatorFactory = LoopbackNetworks<PortAllocatorFactory>;

}  // namespace vopa::testing
