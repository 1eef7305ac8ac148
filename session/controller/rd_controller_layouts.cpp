// The controller's monitor layouts: the layout asked of the host, the modes
// offered to virtual monitors, and the windows' stored placements, over
// MonitorLayouts.

#include "contacts/client_monitor_config.h"
#include "contacts/contact_keys.h"
#include "contacts/server_contact.h"
#include "session/controller/rd_controller.h"
#include "session/controller/session_window.h"
#include "session/rd_session.h"

namespace vopa {
namespace {

namespace record_keys = contact_keys;

// A vector of SessionWindow pointers does not convert to one of PlacedWindow pointers, so the
// pointers are copied, in the same order. The windows themselves are not copied.
std::vector<PlacedWindow*> Placed(const std::vector<SessionWindow*>& windows) {
    return {windows.begin(), windows.end()};
}

}  // namespace

// The callbacks capture this and read the controller's state when called, not when made, so they
// must not be used after the controller is gone.
MonitorLayouts::Dependencies RDController::LayoutDependencies() {
    MonitorLayouts::Dependencies dependencies;
    dependencies.remoteMonitorSize = [this](const std::string& id) { return GetMonitorRect(id).size().toSize(); };
    dependencies.firstFrameReceived = [this] { return firstFrameReceived_; };
    // The window is ignored: whichever one leaves full screen, the controller is told the same.
    dependencies.fullScreenLeft = [this](PlacedWindow&) { OnFullscreenChanged(false); };
    return dependencies;
}

// Names the current window mode, per monitor or all monitors; placements are stored separately
// under such ids.
std::string RDController::WindowModeId() const {
    return WindowPerMonitor() ? ClientMonitorConfig::kWindowPerMonitorModeId
                              : ClientMonitorConfig::kWindowAllMonitorsModeId;
}

void RDController::SendMonitorLayout() { layouts_.SendMonitorLayout(Placed(windows_)); }

void RDController::UpdateVirtualMonitorResolutions() { layouts_.UpdateVirtualMonitorResolutions(); }

std::vector<DisplayResolution> RDController::GetResolutionChoices() const { return layouts_.GetResolutionChoices(); }

// Applies a changed record entry to the running session; other keys are ignored.
void RDController::OnContactPropertyChanged(const std::string& key) {
    const std::shared_ptr<ServerContact> contact = GetContact();
    if (key == record_keys::kMatchScreenResolution || key == record_keys::kChangeResolution ||
        key == record_keys::kUseVirtualMonitors || key == record_keys::kNumberOfVirtualMonitors) {
        // LayoutChanged rather than SendMonitorLayout: the layout test sets two of these keys in a
        // row and expects a single request.
        LayoutChanged();
    } else if (key == record_keys::kLockRemoteScreen) {
        // Without a protocol client nothing is sent here.
        if (RDClientBase* protocol = session_->protocol()) protocol->LockScreen(contact->GetBool(key));
    } else if (key == record_keys::kUseStylusRemoting) {
        // Reaches the windows open at this moment, not ones opened later.
        for (SessionWindow* window : windows_) window->SetStylusEnabled(contact->GetBool(key));
    }
}

// Mode and windows are both the caller's choice, so a save need not cover the current mode or
// every open window.
void RDController::SaveMonitorConfig(const std::string& modeId, const std::vector<SessionWindow*>& windows) {
    layouts_.SaveMonitorConfig(modeId, Placed(windows));
}

client::RemoteMonitorConfig RDController::MakeRemoteMonitorConfig(const SessionWindow& window) const {
    return layouts_.MakeRemoteMonitorConfig(window);
}

client::ConnectionMonitorConfig RDController::DefaultAllMonitorsConfig() const {
    return layouts_.DefaultAllMonitorsConfig();
}

client::ConnectionMonitorConfig RDController::DefaultPerMonitorConfig() const {
    return layouts_.DefaultPerMonitorConfig();
}

void RDController::ApplyMonitorConfig(const client::ConnectionMonitorConfig& config,
                                      const std::vector<SessionWindow*>& windows) {
    layouts_.ApplyMonitorConfig(config, Placed(windows));
}

void RDController::ApplyRemoteMonitorConfig(SessionWindow& window, const client::RemoteMonitorConfig& config) {
    layouts_.ApplyRemoteMonitorConfig(window, config);
}

}  // namespace vopa
