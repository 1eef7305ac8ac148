/*
 * Builds the transports of a cloud session and hands them, in the order they are to be used, to an
 * aggregator that the caller then owns.
 */
#include "session/cloud_chain.h"

#include "transport/cloud/jingle_login_transport.h"
#include "transport/cloud/jingle_tunnel_transport.h"
#include "transport/cloud/wol_transport.h"

namespace vopa {

std::unique_ptr<TransportAggregator> MakeCloudChain(const std::shared_ptr<LogComponent>& log,
                                                    const CloudChainTarget& target, MessagePump* pump) {
    auto wakeOnLan = std::make_unique<WolTransport>(log);
    wakeOnLan->SetMacAddresses(target.macAddresses);
    if (!target.online) wakeOnLan->SetConnectInterface(target.connect);
    auto chain = std::make_unique<TransportAggregator>(log);
    // The order of the calls is the order of the chain. The first refusal skips the rest, so later
    // transports are not even created, and the aggregator is destroyed on return.
    const bool added =
        chain->AddTransport(std::make_unique<JingleLoginTransport>(target.connect, pump)) &&
        chain->AddTransport(std::move(wakeOnLan)) &&
        chain->AddTransport(std::make_unique<JingleTunnelTransport>(log, target.connect, target.server, target.peerId,
                                                                    target.label, target.preConnectAuthCode,
                                                                    target.useRtcV2, pump));
    return added ? std::move(chain) : nullptr;
}

}  // namespace vopa
