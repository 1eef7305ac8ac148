#pragma once

#include <memory>

#include "base/logging/log_component.h"
#include "peer/rtc_event_log_collector.h"
#include "peer/xrtc/peer_connection.h"

namespace vopa {

// An rtcv2 connection's RTC event log, kept in "pc2stats/rtcevents.log" of
// this user's own temporary folder, only while "pc2_eventlog" logs at debug
// level. Each start writes the file anew.
class Pc2EventLog {
public:
    // Makes the "pc2_eventlog" component under `parentLog`.
    explicit Pc2EventLog(const std::shared_ptr<LogComponent>& parentLog);

    // Does nothing above debug level. `connectionLog` tells where the log goes.
    void StartIfDebugging(const std::shared_ptr<LogComponent>& connectionLog, const xrtc::PeerConnection& connection);

private:
    const std::shared_ptr<LogComponent> log_;
    std::unique_ptr<RtcEventLogCollector> collector_;
};

}  // namespace vopa
