#pragma once

#include <memory>
#include <string>

#include "base/signals/signal_connections.h"
#include "proto/rtc/stats.pb.h"
#include "session/control/rtc_control_extension.h"

namespace vopa {

class LogComponent;
class RtcStatsCollector;

// Puts every statistics sample the peer sends into the process-wide history
// under this session's connection id, and writes its encoder line as a
// debug line.
class RtcStatsOutput : public RtcControlExtension {
public:
    RtcStatsOutput(const std::shared_ptr<LogComponent>& parentLog, RtcStatsCollector* collector);
    RtcStatsOutput(const RtcStatsOutput&) = delete;
    RtcStatsOutput& operator=(const RtcStatsOutput&) = delete;
    ~RtcStatsOutput() override;

    void SetControl(std::shared_ptr<RtcControl> control) override;
    void SetConnectionId(std::string connectionId) { connectionId_ = std::move(connectionId); }
    void HandlePeerStats(const rtcproto::StatsMesg& stats);

private:
    const std::shared_ptr<LogComponent> log_;
    std::string connectionId_;
    RtcStatsCollector* const collector_;
    std::shared_ptr<RtcControl> control_;
    SignalConnections connections_{"unknown", nullptr};
};

}  // namespace vopa
