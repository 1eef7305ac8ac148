#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/signals/observable.h"
#include "protocol/monitor_info.h"
#include "protocol/rd_remote_server_info.h"
#include "session/keys/key_mapper.h"
#include "session/rd_update_suspension_monitor.h"

namespace vopa {

class LogComponent;
class ThreadRunner;

// What a session shows of itself to its controller and windows; each value
// holds its own lock and notifies after releasing it. The session's own
// name for it is RDSession::SessionControl.
struct RDSessionControl {
    enum class Status : int32_t {
        kNotStarted = 0,  // or stopped
        kConnecting = 1,
        kAwaitingInteractiveAuth = 2,
        kConnected = 3,
        kEnded = 4,
    };
    // The remote displays and the list before the last change. Without ==,
    // so that every report notifies, also one that only moves the selection.
    struct Monitors {
        std::vector<MonitorInfo> current;
        std::vector<MonitorInfo> previous;
    };
    // The statistics overlay; every set notifies.
    struct Statistics {
        std::string text;
    };

    RDSessionControl(const std::shared_ptr<LogComponent>& sessionLog, ThreadRunner* guiRunner, bool windowPerMonitor);
    RDSessionControl(const RDSessionControl&) = delete;
    RDSessionControl& operator=(const RDSessionControl&) = delete;

    // A displays report: the monitor list always notifies, the selected id
    // only when it changed.
    void ApplyDisplays(const std::vector<MonitorInfo>& displays, const std::string& selectedId);
    // What a stopped session shows, with a fresh key mapper.
    void Reset();

    Observable<Status> status{Status::kNotStarted};
    Observable<Monitors> monitors;
    Observable<std::string> selectedMonitorId;  // empty for all displays
    Observable<_RDRemoteServerInfo> remoteServerInfo;
    Observable<bool> windowPerMonitor;
    Observable<bool> observeMode{false};  // while true the session drops all input
    RDUpdateSuspensionMonitor suspensionMonitor;
    Observable<Statistics> statistics;
    std::shared_ptr<KeyMapper> keyMapper = std::make_shared<KeyMapper>();
};

}  // namespace vopa
