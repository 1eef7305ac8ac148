#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/signals/promise.h"
#include "base/signals/signal_connections.h"
#include "peer/webrtc_stat.h"
#include "proto/rtc/stats.pb.h"
#include "session/control/stats/stats_peer_connection_json.h"

namespace xrtc {
class PeerConnectionStats;
}  // namespace xrtc

namespace vopa {

class LogComponent;
class RtcControl;
class RtcPeerInterface;
class ThreadRunner;

// The session's share of the statistics: parses this side's reports and the
// peer's off the session's runner and keeps the results on the control, and
// answers the control's requests with this side's report for the peer (the
// whole report after each change of the selected candidate pair, else only
// its sending-side entries). Belongs to the session's runner.
class RtcSessionStats {
public:
    // `converter` runs the JSON work; thread pool 0 unless a test says otherwise.
    RtcSessionStats(std::shared_ptr<LogComponent> log, std::shared_ptr<RtcControl> control,
                    ThreadRunner* converter = nullptr);
    RtcSessionStats(const RtcSessionStats&) = delete;
    RtcSessionStats& operator=(const RtcSessionStats&) = delete;

    // Subscribes to the peer connection's reports and the control's requests
    // and samples; results come back on the peer connection's runner.
    void Start(RtcPeerInterface& peer);

    void OnStatsReport(const xrtc::PeerConnectionStats& report);
    void OnWebrtcStats(const std::vector<WebrtcStat>& reports);
    void OnPeerStats(const rtcproto::StatsMesg& stats);
    void BuildStatsMessage();

private:
    using ReportPromise = Promise<StatsPeerConnectionJSONPtr>;
    template <typename ReadText, typename Apply>
    void Convert(ReadText readText, Apply apply);
    void ApplyLocalReport(const StatsPeerConnectionJSONPtr& report);
    void ApplyRemoteReport(const StatsPeerConnectionJSONPtr& report);

    const std::shared_ptr<LogComponent> log_;
    const std::shared_ptr<RtcControl> control_;
    ThreadRunner* const converter_;
    std::string localConnectionCandidatePair_;
    std::string remoteConnectionCandidatePair_;
    std::string reportedCandidatePair_;
    SignalConnections connections_{"unknown", nullptr};
};

}  // namespace vopa
