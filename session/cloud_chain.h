#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/strings/mac_address.h"
#include "transport/transport_aggregator.h"

class MessagePump;

namespace vopa {

class ConnectInterface;
class LogComponent;
class PeerConnectionsServer;

// The cloud computer a session reaches through the Connect service.
struct CloudChainTarget {
    ConnectInterface* connect = nullptr;
    // The Connect wrapper's server, whose connections live on the Connect
    // client's signalling thread.
    PeerConnectionsServer* server = nullptr;
    std::string peerId;
    std::string label = "rtc";
    std::string preConnectAuthCode;
    // The computer's back-end, as its record says.
    bool useRtcV2 = true;
    // Woken on the LAN when known; an offline computer is also woken through
    // the Connect service.
    std::vector<MacAddress> macAddresses;
    bool online = true;
};

// The cloud chain, first transport first: the sign-on wait, wake-on-LAN and
// the tunnel through the server. It runs on `pump`, the signalling thread's
// pump; null when a transport was refused.
std::unique_ptr<TransportAggregator> MakeCloudChain(const std::shared_ptr<LogComponent>& log,
                                                    const CloudChainTarget& target, MessagePump* pump);

}  // namespace vopa
