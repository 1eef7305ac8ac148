/*
 * Assembles the transports that reach a computer directly, setting up each one before the
 * aggregator takes ownership of it. They are added in connecting order, lowest layer first, and
 * the first refusal ends the building with a null result. Both builders follow this pattern; the
 * shorter one stops at TCP.
 */
#include "session/direct_chain.h"

#include "base/rtc/message_pump_rtc.h"
#include "peer/server/peer_connections_server.h"
#include "transport/cloud/wol_transport.h"
#include "transport/lan/local_peer_transport_factory.h"
#include "transport/socket/tcp_transport.h"

namespace vopa {

std::unique_ptr<TransportAggregator> MakeDirectChain(const std::shared_ptr<LogComponent>& log,
                                                     const DirectChainTarget& target, MessagePumpRtc* pump) {
    auto wakeOnLan = std::make_unique<WolTransport>(log);
    wakeOnLan->SetMacAddresses(target.macAddresses);
    // TCP and TLS run on the same event loop, the one that belongs to the pump.
    auto tcp = std::make_unique<TcpTransport>(log, pump->GetEventBase());
    tcp->SetHost(target.host, target.port);
    auto tls = std::make_unique<SslTransport>(log, pump->GetEventBase());
    tls->SetOptions(target.tls);
    auto server = std::make_unique<PeerConnectionsServer>(log, false);
    server->audioDecoderCodecs = target.audioDecoderCodecs;
    auto chain = std::make_unique<TransportAggregator>(log);
    // The && chain stops at the first refusal, so the peer transport is not even created unless
    // the three below it were accepted.
    const bool added = chain->AddTransport(std::move(wakeOnLan)) && chain->AddTransport(std::move(tcp)) &&
                       chain->AddTransport(std::move(tls)) &&
                       chain->AddTransport(GetLocalPeerTransportFactory().CreateLocalPeerTransport(
                           log, std::move(server), target.label, pump));
    // The move is written out because a conditional expression does not move a local by itself,
    // and a unique_ptr cannot be copied. On refusal the chain is destroyed here with the
    // transports it already owns.
    return added ? std::move(chain) : nullptr;
}

std::unique_ptr<TransportAggregator> MakeDirectTcpChain(const std::shared_ptr<LogComponent>& log,
                                                        const std::string& host, uint16_t port,
                                                        const std::vector<MacAddress>& macAddresses, event_base* base) {
    auto wakeOnLan = std::make_unique<WolTransport>(log);
    wakeOnLan->SetMacAddresses(macAddresses);
    auto tcp = std::make_unique<TcpTransport>(log, base);
    tcp->SetHost(host, port);
    auto chain = std::make_unique<TransportAggregator>(log);
    const bool added = chain->AddTransport(std::move(wakeOnLan)) && chain->AddTransport(std::move(tcp));
    return added ? std::move(chain) : nullptr;
}

}  // namespace vopa
