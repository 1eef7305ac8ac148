/*
 * Carries a displays report or a stop into the session's observables, reading the old monitor list
 * before Set replaces it.
 */
#include "session/rd_session_control.h"

namespace vopa {

RDSessionControl::RDSessionControl(const std::shared_ptr<LogComponent>& sessionLog, ThreadRunner* guiRunner,
                                   bool perMonitor)
    : windowPerMonitor(perMonitor), suspensionMonitor(sessionLog, guiRunner) {}

void RDSessionControl::ApplyDisplays(const std::vector<MonitorInfo>& displays, const std::string& selectedId) {
    monitors.Set(Monitors{displays, monitors.Get().current});
    selectedMonitorId.Set(selectedId);
}

void RDSessionControl::Reset() {
    status.Set(Status::kNotStarted);
    // Subscribers still get the displays that went away, as previous beside an empty current.
    monitors.Set(Monitors{{}, monitors.Get().current});
    selectedMonitorId.Set(std::string());
    keyMapper = std::make_shared<KeyMapper>();
}

}  // namespace vopa
