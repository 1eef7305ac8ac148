#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/signals/signal.h"
#include "base/signals/signal_connections.h"
#include "peer/webrtc_stat.h"
#include "proto/rtc/stats.pb.h"
#include "session/control/rtc_control_extension.h"
#include "session/control/stats/stats_peer_connection_json.h"
#include "session/control/track_stats_record.h"

namespace vopa {

class LogComponent;

// The sixteen lines of the connection-statistics overlay, rebuilt from the
// peer's encoder statistics each time the peer sends a sample, with the
// connection kinds from both sides' peer-connection reports (or the linked
// WebRTC's reports), the displays and the decoded colour format. Runs on the
// control's thread, inside the signals it listens to.
class RtcStatsVisualizer : public RtcControlExtension {
public:
    static constexpr size_t kMaxSamples = 16;
    static constexpr int kMaxDisplays = 8;

    struct VisInfo {
        std::string text;
    };

    explicit RtcStatsVisualizer(const std::shared_ptr<LogComponent>& parentLog);
    RtcStatsVisualizer(const RtcStatsVisualizer&) = delete;
    RtcStatsVisualizer& operator=(const RtcStatsVisualizer&) = delete;
    ~RtcStatsVisualizer() override;

    // Keeps what was gathered from an earlier control.
    void SetControl(std::shared_ptr<RtcControl> control) override;

    void AddPeerStats(const rtcproto::StatsMesg& stats);
    void UpdateRemoteStrings(const StatsPeerConnectionJSONPtr& report);
    // False, changing nothing, while the control has no local report.
    bool UpdateLocalStrings();
    void BuildOverlayText();
    std::string DisplayLine(int index) const;
    std::string ColorDescription() const;

    const std::vector<TrackStatsRecord>& trackList() const { return trackList_; }
    void SetTrackList(std::vector<TrackStatsRecord> tracks) { trackList_ = std::move(tracks); }

    signals::signal<void(const VisInfo&)> OnVisInfo;

private:
    const std::shared_ptr<LogComponent> log_;
    std::shared_ptr<RtcControl> control_;
    SignalConnections connections_{"unknown", nullptr};
    std::deque<rtcproto::StatsMesg> samples_;
    rtcproto::StatsMinMaxAvgInt64 encodeTime_;
    rtcproto::StatsMinMaxAvgInt64 frameRate_;
    rtcproto::StatsMinMaxAvgInt64 roundTrip_;
    rtcproto::StatsMinMaxAvgInt64 targetBitrate_;
    rtcproto::StatsMinMaxAvgInt64 packetLoss_;
    rtcproto::StatsMinMaxAvgInt64 quantizer_;
    std::string connection_;
    std::string localNetworkType_;
    std::string remoteNetworkType_;
    std::string localProtocol_;
    std::string remoteProtocol_;
    std::string decoder_;
    std::string encoder_;
    std::string audioChannels_;
    std::vector<TrackStatsRecord> trackList_;
};

// From the linked WebRTC's reports: the active pair's kind ("Relay",
// "Direct NAT", "Direct", "Unknown") and the local network type.
std::string LegacyConnectionType(const std::vector<WebrtcStat>& reports);
std::string LegacyNetworkType(const std::vector<WebrtcStat>& reports);
// "local → remote" when both are known, else the local text.
std::string JoinLocalRemote(const std::string& local, const std::string& remote);

}  // namespace vopa
