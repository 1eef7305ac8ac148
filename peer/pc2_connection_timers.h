#pragma once

#include <cstdint>
#include <functional>

#include "base/task/tracked_runner.h"
#include "base/time/time_val.h"
#include "peer/rtc_peer_interface.h"

namespace vopa {

// The three timers that end an rtcv2 connection that does not come up or
// does not come back: connect (from ConnectToPeer to the remote answer),
// connected (from the first remote description to connected) and
// disconnected (while disconnected). Each expiry closes the connection
// with its reason. On the connection's runner only.
class Pc2ConnectionTimers {
public:
    using CloseFunction = std::function<void(RtcPeerInterface::CloseReason)>;

    explicit Pc2ConnectionTimers(CloseFunction close) : close_(std::move(close)) {}

    // Drops the timers armed on the runner before.
    void SetRunner(ThreadRunner* runner);

    // For timers armed afterwards.
    void SetConnectTimeout(const TimeVal& delay) { connectDelay_ = delay; }
    void SetConnectedTimeout(int32_t milliseconds);
    void SetDisconnectedTimeout(int32_t milliseconds);
    const TimeVal& connectDelay() const { return connectDelay_; }
    const TimeVal& connectedDelay() const { return connectedDelay_; }
    const TimeVal& disconnectedDelay() const { return disconnectedDelay_; }

    void ConnectStarted();
    void RemoteAnswerAccepted() { connect_.Reset(); }
    // Only the first one of a connection arms the connected timer.
    void RemoteDescriptionAccepted();
    // A state the library reported.
    void StateChanged(int32_t state);
    void Closed();

private:
    static TimeVal FromMilliseconds(int32_t milliseconds);

    const CloseFunction close_;
    TimeVal connectDelay_{25, 0};
    TimeVal connectedDelay_{60, 0};
    TimeVal disconnectedDelay_{30, 0};
    bool connectedArmedOnce_ = false;
    TrackedRunner connect_;
    TrackedRunner connected_;
    TrackedRunner disconnected_;
};

}  // namespace vopa
