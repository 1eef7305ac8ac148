#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/signals/signal_connections.h"
#include "base/task/repeating_timer.h"
#include "base/task/tracked_runner.h"
#include "proto/rtc/stats.pb.h"
#include "session/control/rtc_control_extension.h"
#include "session/control/update_min_max_avg.h"

namespace vopa {

class LogComponent;

// Once a second asks the local producers for statistics (a RequestStats
// event) and 250 ms later sends the peer the latest part of each kind that
// they recorded meanwhile, if any.
class StatsBatchedSender : public RtcControlExtension {
public:
    static constexpr TimeVal kRequestInterval{1, 0};
    static constexpr TimeVal kSendDelay{0, 250000};

    explicit StatsBatchedSender(const std::shared_ptr<LogComponent>& parentLog,
                                TimedTaskQueue::Clock clock = &TimeVal::Now);
    StatsBatchedSender(const StatsBatchedSender&) = delete;
    StatsBatchedSender& operator=(const StatsBatchedSender&) = delete;
    ~StatsBatchedSender() override;

    // Keeps the batch gathered so far across a detach.
    void SetControl(std::shared_ptr<RtcControl> control) override;

private:
    void OnTimer();
    void SendBatch();

    const std::shared_ptr<LogComponent> log_;
    std::shared_ptr<RtcControl> control_;
    RepeatingTimer timer_;
    TrackedRunner sendRunner_;
    rtcproto::StatsMesg batch_;
    SignalConnections connections_{"unknown", nullptr};
};

// Each part present in `sample` replaces the batch's part of that kind; an
// encoder part counts only with its combined statistics.
void MergeStatsIntoBatch(rtcproto::StatsMesg& batch, const rtcproto::StatsMesg& sample);
// The batch's content, leaving it empty; nothing when it holds no part.
std::optional<rtcproto::StatsMesg> TakeBatchedStats(rtcproto::StatsMesg& batch);

}  // namespace vopa
