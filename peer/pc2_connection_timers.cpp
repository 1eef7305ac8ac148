/*
 * Arms and drops one-shot timers as the connection reports its progress; an expiry calls close_
 * with the reason that belongs to that timer. SetRunner has to come before the events, since the
 * timers run on that runner.
 */
#include "peer/pc2_connection_timers.h"

namespace vopa {

void Pc2ConnectionTimers::SetRunner(ThreadRunner* runner) {
    for (TrackedRunner* timer : {&connect_, &connected_, &disconnected_}) timer->SetRunner(runner);
}

TimeVal Pc2ConnectionTimers::FromMilliseconds(int32_t milliseconds) {
    // Without the clamp a negative value would wrap to a huge unsigned delay; it becomes 0
    // instead.
    return TimeVal::FromMilliseconds(milliseconds < 0 ? 0 : static_cast<uint64_t>(milliseconds));
}

void Pc2ConnectionTimers::SetConnectedTimeout(int32_t milliseconds) { connectedDelay_ = FromMilliseconds(milliseconds); }

void Pc2ConnectionTimers::SetDisconnectedTimeout(int32_t milliseconds) {
    disconnectedDelay_ = FromMilliseconds(milliseconds);
}

void Pc2ConnectionTimers::ConnectStarted() {
    connect_.RunAsync([this] { close_(connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_ANSWER_TIMEOUT); },
                      connectDelay_);
}

void Pc2ConnectionTimers::RemoteDescriptionAccepted() {
    // The flag is not cleared again, so a later renegotiation cannot start the connect deadline on
    // a connection that is already up.
    if (connectedArmedOnce_) return;
    connectedArmedOnce_ = true;
    connected_.RunAsync([this] { close_(connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_CONNECT_TIMEOUT); },
                        connectedDelay_);
}

void Pc2ConnectionTimers::StateChanged(int32_t state) {
    // States other than these two, such as failed, leave the timers as they are.
    if (state == RtcPeerInterface::kStateConnected) {
        connected_.Reset();
        disconnected_.Reset();
    } else if (state == RtcPeerInterface::kStateDisconnected) {
        // A second report before connected arms another; the first to fire closes.
        disconnected_.RunAsync(
            [this] { close_(connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_DISCONNECT_TIMEOUT); },
            disconnectedDelay_);
    }
}

void Pc2ConnectionTimers::Closed() {
    disconnected_.Reset();
    connected_.Reset();
}

}  // namespace vopa
