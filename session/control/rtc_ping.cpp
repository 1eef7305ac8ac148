/*
 * Sends the peer a ping at 30-second boundaries of the clock and forces a disconnect when the
 * peer's own pings stop. Attach starts the cycle at once if the control has a stream or a sigslot
 * listener, and OnControlReady starts it otherwise; SendPing and ScheduleNext then keep it going
 * through the runner. A received ping refreshes lastPeerPing_, which is checked before another
 * ping is scheduled.
 */
#include "session/control/rtc_ping.h"

#include <utility>

#include "base/logging/log.h"
#include "session/control/rtc_control.h"

namespace vopa {
namespace {

constexpr uint64_t kIntervalMicros = 30'000'000;
// A boundary closer than this is skipped for the one after it.
constexpr int64_t kShortestDelayMs = 3;

}  // namespace

RtcPing::RtcPing(const std::shared_ptr<LogComponent>& parentLog, TimedTaskQueue::Clock clock)
    : log_(parentLog->CreateChild("rtc_ping")), now_(std::move(clock)) {
    Detach();
}

RtcPing::~RtcPing() = default;

void RtcPing::Attach(std::shared_ptr<RtcControl> control) {
    Detach();
    if (!control) return;
    control_ = std::move(control);
    trackedRunner_.SetRunner(control_->runner());
    connections_.SetRunner(control_->runner());
    connections_.ConnectSameThread(control_->OnPing, [this](const rtcproto::PingMesg&) {
        VOPA_LOG_DEBUG(log_, "Peer Ping");
        lastPeerPing_ = now_();
    });
    connections_.ConnectSameThread(control_->OnControlReady, [this] {
        lastPeerPing_ = now_();
        ScheduleNext();
    });
    connections_.ConnectSameThread(control_->OnSessionClosing, [this] { Detach(); });
    if (control_->outputStream() || !control_->SignalControlPeerAndEvent.is_empty()) {
        lastPeerPing_ = now_();
        ScheduleNext();
    }
}

void RtcPing::Detach() {
    if (control_) {
        connections_.DisconnectAll(false);
        control_.reset();
    }
    pending_ = false;
    lastPeerPing_ = {};
    trackedRunner_.Reset();
}

bool RtcPing::CheckTimeout() {
    if (lastPeerPing_ + kPeerTimeout >= now_()) return false;
    VOPA_LOG_ERROR(log_, "Ping timeout from peer - disconnecting");
    rtcproto::ErrorMesg error;
    error.set_code(rtcproto::ErrorMesg::CODE_PING_TIMEOUT);
    error.set_text("Ping Timeout");
    control_->ForceDisconnect(error, error.text());
    return true;
}

void RtcPing::ScheduleNext() {
    // The timeout is checked even while a ping is pending; the flag keeps a second one from being
    // queued.
    if (CheckTimeout() || pending_) return;
    const TimeVal now = now_();
    const uint64_t nowMicros = now.TotalMicroseconds();
    // Integer division rounds down to the last boundary: 70,500,000 gives 60,000,000, so the next
    // is 90,000,000 and the delay 19.5 seconds.
    const uint64_t boundary = nowMicros / kIntervalMicros * kIntervalMicros + kIntervalMicros;
    TimeVal delay = TimeVal::FromMicroseconds(boundary - nowMicros);
    const int64_t delayMs = delay.WholeMilliseconds();
    if (delayMs < kShortestDelayMs) delay = kInterval;
    VOPA_LOG_DEBUG(log_, "Scheduling next ping: {}sec:{}usec - {}msec", delay.seconds, delay.microseconds,
                   delay.WholeMilliseconds());
    trackedRunner_.RunAsync([this] { SendPing(); }, delay);
    pending_ = true;
}

void RtcPing::SendPing() {
    VOPA_LOG_DEBUG(log_, "Sending local ping");
    rtcproto::ControlPeer message;
    message.mutable_ping();
    control_->Send(message);
    // Cleared before ScheduleNext, which returns early while a ping is pending; otherwise the
    // cycle would end here.
    pending_ = false;
    ScheduleNext();
}

}  // namespace vopa
