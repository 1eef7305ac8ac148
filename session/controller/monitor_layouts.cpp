/*
 * Turns the state of the local windows, the screens and the computer's record into requests to the
 * host and stored placements, and turns stored placements back into window moves. Requests are
 * handed to the session or its protocol object; placements are read from and written to the
 * preferences under the computer's unique id, one layout per window mode. The record and the
 * screens are read anew in each operation, so changes to them count from the next call. Sizing,
 * default layouts and the choice of a placement are left to free functions; this class gathers
 * their inputs and carries out the results.
 */
#include "session/controller/monitor_layouts.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/logging/log.h"
#include "base/logging/log_component.h"
#include "contacts/client_monitor_config.h"
#include "contacts/contact_keys.h"
#include "contacts/preferences.h"
#include "contacts/server_contact.h"
#include "session/controller/default_monitor_configs.h"
#include "session/controller/monitor_layout_request.h"
#include "session/controller/monitor_placement.h"
#include "session/controller/placed_window.h"
#include "session/controller/virtual_monitor_choices.h"
#include "session/rd_session.h"
#include "ui/display/menu_bar_height_hint.h"

namespace vopa {
namespace {

namespace record_keys = contact_keys;
using ValueType = SerializableContact::ValueType;

// The host can follow the size of the window that shows it.
constexpr uint32_t kResizesToWindow = 0x20;

QSize FixedSize(const ServerContact& contact) {
    return {contact.GetInt(record_keys::kResolutionWidth), contact.GetInt(record_keys::kResolutionHeight)};
}

}  // namespace

MonitorLayouts::MonitorLayouts(std::shared_ptr<LogComponent> log, std::shared_ptr<RDSession> session,
                               Preferences& preferences, Dependencies dependencies)
    : log_(std::move(log)), session_(std::move(session)), preferences_(preferences),
      dependencies_(std::move(dependencies)) {
    // Only the screens have a default. fullScreenLeft may stay empty, but remoteMonitorSize and
    // firstFrameReceived are called without a check, and an empty std::function throws when
    // called.
    if (!dependencies_.screens) dependencies_.screens = LocalScreens;
}

void MonitorLayouts::SendMonitorLayout(const std::vector<PlacedWindow*>& windows) {
    // Returning early keeps the layout the session already holds; going on would replace it with
    // an empty one.
    if (windows.empty()) return;
    const ServerContact& contact = *session_->contact();
    const std::vector<ScreenArea> screens = dependencies_.screens();
    MonitorSizingFacts facts;
    facts.matchScreenResolution = contact.GetBool(record_keys::kMatchScreenResolution);
    facts.startWindowType = contact.GetInt(record_keys::kServerStartInWindowType);
    facts.firstFrameReceived = dependencies_.firstFrameReceived();
    // Has an effect only after the first frame, as RequestedMonitorSize() does not look at it
    // before.
    facts.hostResizes = (session_->GetSessionControl()->remoteServerInfo.Get().capabilityBits & kResizesToWindow) != 0;
    facts.fixedSize = FixedSize(contact);
    std::vector<MonitorInfo> layout;
    for (const PlacedWindow* window : windows) {
        const int screen = window->ScreenNumber();
        // The number is -1 for a window on no known screen, and may be past the end when a screen
        // has gone since.
        if (screen >= 0 && screen < static_cast<int>(screens.size())) {
            facts.screenSize = screens[screen].geometry.size();
            facts.availableSize = screens[screen].available.size();
        } else {
            // The facts are reused for all windows, so without this reset the previous window's
            // screen would set the size of this one.
            facts.screenSize = facts.availableSize = {};
        }
        facts.windowSize = window->ClientGeometry().size();
        facts.menuBarHeight = EffectiveMenuBarHeight(window->MenuBarGeometry(), MenuBarHeightHint::Get());
        layout.push_back(RequestedMonitor(window->MonitorId(), RequestedMonitorSize(facts)));
    }
    VOPA_LOG_INFO(log_, "Setting monitor layout: {}", DescribeMonitorLayout(layout));
    // Kept in the session even if the checks below stop it from going to the host now.
    session_->SetMonitorLayout(layout);
    RDClientBase* protocol = session_->protocol();
    // Sent only when the record holds this setting as a Bool and it is true; a value of another
    // type counts as no.
    if (protocol && contact.IsType(record_keys::kChangeResolution, ValueType::Bool) &&
        contact.GetBool(record_keys::kChangeResolution))
        protocol->SetMonitorLayout(layout);
}

std::vector<DisplayResolution> MonitorLayouts::GetResolutionChoices() const {
    const ServerContact& contact = *session_->contact();
    // True only for an Int that is 0. A key that is not held as an Int does not rule out the fixed
    // size.
    const auto zero = [&](const char* key) { return contact.IsType(key, ValueType::Int) && contact.GetInt(key) == 0; };
    std::optional<QSize> fixedSize;
    // One zero is enough to drop the size: a record with 1280x0 adds no candidate.
    if (!zero(record_keys::kResolutionWidth) && !zero(record_keys::kResolutionHeight)) fixedSize = FixedSize(contact);
    const client::ConnectionMonitorConfigs stored = preferences_.GetMonitorConfigs(contact.GetUniqueId());
    return ResolutionList(
        ResolutionCandidates(dependencies_.screens(), fixedSize, ClientMonitorConfig::GetMonitorSizes(stored)));
}

void MonitorLayouts::UpdateVirtualMonitorResolutions() {
    const ServerContact& contact = *session_->contact();
    // With two local screens, a record that asks for 7 monitors gets 4, and one that asks for 0
    // gets 2.
    const int32_t count = VirtualMonitorCount(contact.GetBool(record_keys::kUseVirtualMonitors),
                                              contact.GetInt(record_keys::kNumberOfVirtualMonitors),
                                              dependencies_.screens().size());
    // The choices need a read of the stored layouts, which is skipped when no display will use
    // them. The set still goes to the protocol then, so that earlier displays are not left
    // standing in it.
    const VirtualDisplaySet displays =
        VirtualDisplayChoices(count, count > 0 ? GetResolutionChoices() : std::vector<DisplayResolution>());
    // Allows a call before the session has connected: the protocol object has to exist to take the
    // displays.
    session_->EnsureProtocolInitialized();
    if (RDClientBase* protocol = session_->protocol()) protocol->SetVirtualDisplays(displays);
}

client::RemoteMonitorConfig MonitorLayouts::MakeRemoteMonitorConfig(const PlacedWindow& window) const {
    return StoredMonitorOf(window.MonitorId(), window.ScreenNumber(), window.IsFullScreen(), window.ClientGeometry());
}

void MonitorLayouts::SaveMonitorConfig(const std::string& modeId, const std::vector<PlacedWindow*>& windows) {
    // Without this, a session that ended before its first picture would overwrite the stored
    // placement with that of its initial window.
    if (!dependencies_.firstFrameReceived()) return;
    std::vector<client::RemoteMonitorConfig> monitors;
    for (const PlacedWindow* window : windows) monitors.push_back(MakeRemoteMonitorConfig(*window));
    const std::string& uniqueId = session_->contact()->GetUniqueId();
    // The computer's whole set is read, changed for one mode and written back, so the layouts of
    // its other modes survive. Within the mode, SetConnection() replaces the entries of the
    // monitors given and keeps the rest.
    client::ConnectionMonitorConfigs stored = preferences_.GetMonitorConfigs(uniqueId);
    ClientMonitorConfig::SetConnection(stored, modeId, session_->GetSelectedMonitorID(), monitors);
    preferences_.SetMonitorConfigs(uniqueId, stored);
}

client::ConnectionMonitorConfig MonitorLayouts::DefaultAllMonitorsConfig() const {
    const ServerContact& contact = *session_->contact();
    // The qualification is needed: the member of the same name hides the free function in here.
    return vopa::DefaultAllMonitorsConfig(contact.GetString(record_keys::kSelectedDisplayId),
                                          contact.GetInt(record_keys::kServerStartInWindowType));
}

client::ConnectionMonitorConfig MonitorLayouts::DefaultPerMonitorConfig() const {
    std::vector<std::string> remoteIds;
    // These are the monitors the host has reported so far. With none reported the layout has no
    // entries, and ApplyMonitorConfig() then fits each window to its remote monitor.
    for (const MonitorInfo& monitor : session_->GetSessionControl()->monitors.Get().current)
        remoteIds.push_back(monitor.ID);
    return vopa::DefaultPerMonitorConfig(dependencies_.screens().size(), remoteIds,
                                         session_->contact()->GetInt(record_keys::kServerStartInWindowType));
}

client::ConnectionMonitorConfig MonitorLayouts::StoredOrDefaultConfig(const std::string& modeId) const {
    const client::ConnectionMonitorConfigs stored = preferences_.GetMonitorConfigs(session_->contact()->GetUniqueId());
    // The pointer leads into the local `stored`, so the layout is returned by value.
    if (const client::ConnectionMonitorConfig* found = ClientMonitorConfig::FindConnection(stored, modeId))
        return *found;
    // Any mode id other than the per-monitor one gets the single-window default, unknown ids
    // included.
    return modeId == ClientMonitorConfig::kWindowPerMonitorModeId ? DefaultPerMonitorConfig()
                                                                    : DefaultAllMonitorsConfig();
}

void MonitorLayouts::ApplyMonitorConfig(const client::ConnectionMonitorConfig& config,
                                        const std::vector<PlacedWindow*>& windows) {
    // Goes by the windows, not the entries: an entry without a window is passed over, and if an id
    // occurs twice the first entry counts.
    for (PlacedWindow* window : windows) {
        const std::string id = window->MonitorId();
        const auto& monitors = config.monitors();
        const auto found = std::find_if(monitors.begin(), monitors.end(),
                                        [&](const client::RemoteMonitorConfig& m) { return m.monitor_id() == id; });
        if (found != monitors.end()) {
            ApplyRemoteMonitorConfig(*window, *found);
        } else {
            // Without an entry the window stays on the screen it is on now; only its size is
            // fitted.
            FitToRemoteMonitor(*window, window->ScreenNumber());
        }
    }
}

void MonitorLayouts::ApplyRemoteMonitorConfig(PlacedWindow& window, const client::RemoteMonitorConfig& config) {
    using Action = MonitorPlacement::Action;
    // Read once, so that both placement decisions below are based on the same screens.
    const std::vector<ScreenArea> screens = dependencies_.screens();
    MonitorPlacement placement = PlaceStoredMonitor(config, screens, window.ScreenNumber(), window.IsFullScreen());
    if (placement.action == Action::kLeaveFullScreen) {
        window.LeaveFullScreen();
        // Runs after the window was told to leave full screen and before it is moved, so the
        // receiver does not yet see the stored placement.
        if (dependencies_.fullScreenLeft) dependencies_.fullScreenLeft(window);
        // Placed as windowed whether or not the window has left full screen
        // yet, so that a slow window manager cannot make this loop.
        placement = PlaceStoredMonitor(config, screens, window.ScreenNumber(), false);
    }
    switch (placement.action) {
        case Action::kFullScreen:
            window.MoveAndSize(placement.target, true);
            break;
        case Action::kMove:
            window.MoveAndSize(placement.target, false);
            break;
        case Action::kFitRemoteSize:
            // The screen comes from the placement and need not be the window's present one: an
            // entry with screen "1" and no frame moves a window from screen 0 to 1.
            FitToRemoteMonitor(window, placement.screen);
            break;
        // Any other action leaves the window where it is.
        default:
            break;
    }
}

void MonitorLayouts::FitToRemoteMonitor(PlacedWindow& window, int screenNumber) {
    // The size may still be (0, 0) when no picture has come; it is passed on unchanged.
    window.FitRemoteSize(dependencies_.remoteMonitorSize(window.MonitorId()), screenNumber);
}

}  // namespace vopa
