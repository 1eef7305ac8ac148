#pragma once

#include <memory>

#include "api/scoped_refptr.h"
#include "api/stats/rtc_stats_collector_callback.h"
#include "api/stats/rtc_stats_report.h"
#include "platform/xrtc/object.h"
#include "platform/xrtc/registration.h"
#include "platform/xrtc/xrtc.h"

// One statistics report of a peer connection.
struct XRTC_PeerConnectionStatsOpaque final : vopa::platform::xrtc::Object {
    explicit XRTC_PeerConnectionStatsOpaque(rtc::scoped_refptr<const webrtc::RTCStatsReport> delivered)
        : report(std::move(delivered)) {}
    const rtc::scoped_refptr<const webrtc::RTCStatsReport> report;
};

namespace vopa::platform::xrtc {

// Hands a delivered report to the OnStats registration, which may have
// ended, with its connection, by then.
class StatsDelivery : public webrtc::RTCStatsCollectorCallback {
public:
    explicit StatsDelivery(std::shared_ptr<CallbackSlotState> onStats) : onStats_(std::move(onStats)) {}
    void OnStatsDelivered(const rtc::scoped_refptr<const webrtc::RTCStatsReport>& report) override;

private:
    const std::shared_ptr<CallbackSlotState> onStats_;
};

}  // namespace vopa::platform::xrtc
