#include "session/control/testing/engine_stats_reports.h"

#include <memory>

#include "platform/testing/xrtc_peer.h"

namespace vopa::testing {
namespace {

using platform::testing::XrtcHandle;

xrtc::PeerConnectionStats Adopt(XrtcHandle<XRTC_PeerConnectionStatsOpaque> report) {
    return xrtc::PeerConnectionStats(report.get(), true);
}

EngineStatsReports Connect() {
    EngineStatsReports reports;
    platform::testing::XrtcEvents events;
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> callerFactory(
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr));
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> calleeFactory(
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr));
    auto caller = std::make_unique<platform::testing::XrtcPeer>(callerFactory.get(), events);
    auto callee = std::make_unique<platform::testing::XrtcPeer>(calleeFactory.get(), events);
    auto channel = std::make_unique<platform::testing::XrtcChannelEnd>(caller->CreateDataChannel("rtc"), events);
    reports.error = platform::testing::ConnectXrtcPeers(*caller, *callee, events);
    if (!reports.error.empty()) return reports;
    reports.caller = Adopt(caller->RequestStats());
    reports.callee = Adopt(callee->RequestStats());
    if (!reports.caller || !reports.callee) reports.error = "no statistics report";
    channel.reset();
    caller.reset();
    callee.reset();
    return reports;
}

}  // namespace

const EngineStatsReports& EngineStatsReports::Shared() {
    static const EngineStatsReports reports = Connect();
    return reports;
}

}  // namespace vopa::testing
