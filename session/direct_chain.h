#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "base/strings/mac_address.h"
#include "transport/socket/ssl_transport.h"
#include "transport/transport_aggregator.h"

struct event_base;

namespace vopa {

class LogComponent;
class MessagePumpRtc;

// The computer a session reaches directly, over TLS.
struct DirectChainTarget {
    std::string host;
    uint16_t port = 0;
    SslTransportOptions tls;
    std::string label = "rtc";
    std::vector<MacAddress> macAddresses;
    // The audio decoders the chain's own peer-connection server offers.
    std::optional<std::vector<std::pair<int32_t, int32_t>>> audioDecoderCodecs;
};

// The direct chain, first transport first: wake-on-LAN, TCP, TLS and the LAN
// peer transport with its own peer-connection server. Made and run on
// `pump`, an rtc::Thread pump with a libevent loop, to whose thread the
// server is bound; null when a transport was refused.
std::unique_ptr<TransportAggregator> MakeDirectChain(const std::shared_ptr<LogComponent>& log,
                                                     const DirectChainTarget& target, MessagePumpRtc* pump);

// The direct chain of the protocols that speak on the TCP connection itself
// (VNC): wake-on-LAN, then TCP to `host`:`port`, on `base`.
std::unique_ptr<TransportAggregator> MakeDirectTcpChain(const std::shared_ptr<LogComponent>& log,
                                                        const std::string& host, uint16_t port,
                                                        const std::vector<MacAddress>& macAddresses, event_base* base);

}  // namespace vopa
