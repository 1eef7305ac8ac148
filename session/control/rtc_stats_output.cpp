/*
 * SetControl subscribes HandlePeerStats to a control's signal, and samples flow until another
 * control or null replaces it. The connection id is read for each sample, so it must be set before
 * the first.
 */
#include "session/control/rtc_stats_output.h"

#include "base/logging/log.h"
#include "session/control/rtc_control.h"
#include "session/control/stats/rtc_stats_collector.h"
#include "session/control/stats/stats_format.h"

namespace vopa {

RtcStatsOutput::RtcStatsOutput(const std::shared_ptr<LogComponent>& parentLog, RtcStatsCollector* collector)
    : log_(parentLog->CreateChild("rtc_stats")), collector_(collector) {}

RtcStatsOutput::~RtcStatsOutput() = default;

void RtcStatsOutput::SetControl(std::shared_ptr<RtcControl> control) {
    // Unsubscribes from the old control before letting go of it; null then just detaches.
    connections_.DisconnectAll(false);
    control_ = std::move(control);
    if (!control_) return;
    connections_.ConnectSameThread(control_->OnPeerStats,
                                   [this](const rtcproto::StatsMesg& stats) { HandlePeerStats(stats); });
}

void RtcStatsOutput::HandlePeerStats(const rtcproto::StatsMesg& stats) {
    // Recorded before the check, so samples without encoder data reach the history too.
    collector_->Record(connectionId_, stats);
    if (!stats.has_video_encoder() || !stats.video_encoder().has_combined()) return;
    VOPA_LOG_DEBUG(log_, "{}", FormatEncoderStats(stats.video_encoder().combined()));
}

}  // namespace vopa
