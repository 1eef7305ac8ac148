/*
 * Connects two engine peers within one process and takes a statistics report from each.
 * Connecting, waiting for the data channel and requesting the reports depend on each other in that
 * order; a failure is written to error and skips the steps after it, while the teardown runs
 * either way.
 */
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
    // Declared before the peers and the channel that use it, and so destroyed after them.
    platform::testing::XrtcEvents events;
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> callerFactory(
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr));
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> calleeFactory(
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr));
    auto caller = std::make_unique<platform::testing::XrtcPeer>(callerFactory.get(), events);
    auto callee = std::make_unique<platform::testing::XrtcPeer>(calleeFactory.get(), events);
    auto channel = std::make_unique<platform::testing::XrtcChannelEnd>(caller->CreateDataChannel("rtc"), events);
    reports.error = platform::testing::ConnectXrtcPeers(*caller, *callee, events);
    if (reports.error.empty() && !channel->WaitForState(XRTC_DATA_CHANNEL_OPEN)) reports.error = "channel not open";
    if (reports.error.empty()) {
        reports.caller = Adopt(caller->RequestStats());
        reports.callee = Adopt(callee->RequestStats());
        if (!reports.caller || !reports.callee) reports.error = "no statistics report";
    }
    // The connections hold the channel too and report its closing to the
    // channel end, so they go first.
    caller.reset();
    callee.reset();
    channel.reset();
    return reports;
}

}  // namespace

const EngineStatsReports& EngineStatsReports::Shared() {
    // A local static is initialized once, even when threads race to it. A failed attempt is kept
    // too: later callers get the same error without a new connection.
    static const EngineStatsReports reports = Connect();
    return reports;
}

}  // namespace vopa::testing
