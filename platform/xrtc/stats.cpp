/*
 * Wraps a delivered statistics report in a handle for the registered callback, and renders such a
 * handle as JSON on request.
 */
#include "platform/xrtc/stats.h"

#include "platform/xrtc/string.h"

namespace vopa::platform::xrtc {

void StatsDelivery::OnStatsDelivered(const rtc::scoped_refptr<const webrtc::RTCStatsReport>& report) {
    // This reference ends on return, so a callback that keeps the handle needs its own.
    auto stats = Make<XRTC_PeerConnectionStatsOpaque>(report);
    CallbackSlot<XRTC_PeerConnectionStatsOpaque*>::Invoke(*onStats_, stats.get());
}

}  // namespace vopa::platform::xrtc

extern "C" {

XRTC_StringOpaque* XRTC_PeerConnectionStats_ToJSON(XRTC_PeerConnectionStatsOpaque* stats) {
    return stats ? vopa::platform::xrtc::HandOver(vopa::platform::xrtc::MakeString(stats->report->ToJson()))
                 : nullptr;
}

}
