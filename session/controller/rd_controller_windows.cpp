// The controller's windows: one for all displays or one per remote monitor,
// the frames they show, their titles and the display choices of their menus.

#include <fmt/format.h>

#include <algorithm>

#include "contacts/client_monitor_config.h"
#include "contacts/contact_keys.h"
#include "contacts/server_contact.h"
#include "session/controller/display_session_window.h"
#include "session/controller/rd_controller.h"
#include "session/controller/session_window.h"
#include "session/controller/window_session_adapter.h"
#include "session/keys/modifier_tables.h"
#include "session/rd_session.h"
#include "ui/display/rd_window_qt.h"

namespace vopa {
namespace {

namespace record_keys = contact_keys;

// Written to the record's non-persisted status at the first picture, not when the connection is
// made.
constexpr int32_t kConnectedStatus = 3;
constexpr int32_t kWindowed = 0;
constexpr int32_t kFullScreen = 1;
// Of the host kinds only this one and kMacHost are copied into the record.
constexpr uint32_t kWindowsHost = 1;
constexpr uint32_t kMacHost = 2;
// One bit for each of eight side modifiers; ResendModifiers releases them all with it.
constexpr uint32_t kAllSideModifiers = 0xFF;
constexpr char kAllMonitors[] = "all";
// Long enough for the windows of the other monitors to have closed.
const TimeVal kSelectAllDelay(0, 50000);
// Counted from the first picture after a connect.
const TimeVal kBandwidthHudDelay(2, 0);

bool Lists(const std::vector<MonitorInfo>& monitors, const std::string& id) {
    return std::any_of(monitors.begin(), monitors.end(), [&](const MonitorInfo& m) { return m.ID == id; });
}

}  // namespace

// Builds the real window. The renderer is created in a smart pointer, and release() passes it on
// to the window as a raw pointer. The monitor and the session are set before the menus are
// updated.
SessionWindow* RDController::MakeDisplayWindow(const std::string& monitorId) {
    auto* window = new RDWindowQt(session_->log(), rendererFactory_->CreateRenderer(rendererFactory_->log()).release());
    window->SetMonitorID(monitorId);
    window->SetSession(session_->guiRunner(), GetContact(), session_->GetSessionControl(),
                       std::make_shared<WindowSessionAdapter>(session_));
    // A window opened during a running session, such as one for a new monitor, takes over the
    // renderer's geometry here.
    if (session_->IsConnected()) window->UpdateRendererGeometry();
    window->UpdateMenus();
    return new DisplaySessionWindow(window);
}

// Opens a window, connects its signals, shows it and only then adds it to the list. Until that
// last step HasWindow and FindWindowForMonitorID do not find it, so nothing that happens while it
// is shown or placed may count on it being listed.
void RDController::LaunchWindowForMonitorID(const std::string& monitorId, bool applyLayout) {
    SessionWindow* window = openWindow_(monitorId);
    // When no window could be opened the list and the titles stay as they are.
    if (!window) return;
    window->SetStylusEnabled(GetContact()->GetBool(record_keys::kUseStylusRemoting));
    // The handlers connected on the same thread run inside the window's signal. This is why loops
    // that close windows go over a copy of the list.
    connections_.ConnectSameThread(window->WindowClosed, [this, window] { OnWindowClosed(window); });
    connections_.ConnectSameThread(window->DisplaySelected,
                                   [this](const std::string& id) { OnDisplayActionMonitorSelected(id); });
    connections_.ConnectSameThread(window->MouseEvent,
                                   [this, window](const QPointF& global, Qt::MouseButton button,
                                                  SessionWindow::MouseState state, const RDDirectionalInfo& pen) {
                                       OnMouseEvent(window, global, button, state, pen);
                                   });
    connections_.ConnectSameThread(window->FullscreenChanged, [this](bool fullscreen) { OnFullscreenChanged(fullscreen); });
    connections_.ConnectSameThread(window->CycleDisplaysRequested, [this, window] { OnCycleDisplays(window); });
    // Before the first picture the stored layout has not been applied, so a change of geometry
    // then is not a choice of the user and is ignored.
    connections_.ConnectSameThread(window->GeometryChanged, [this] {
        if (firstFrameReceived_) LayoutChanged();
    });
    connections_.ConnectSameThread(window->SessionMenuItemTriggered,
                                   [this](const ui::MenuItem* item) { OnMenuItemChosen(item); });
    connections_.ConnectSameThread(window->WindowsShortcutsToggled,
                                   [this, window](bool enabled) { ShowShortcutsHud(window, enabled); });
    connections_.ConnectAsync(window->WindowActivated, [this, window] { OnWindowActivated(window); });
    connections_.ConnectAsync(window->WindowDeactivated, [this] { OnWindowDeactivated(); });
    // Posted like the other asynchronous ones, so that CloseWindows does not close the window in
    // the middle of its own signal.
    connections_.ConnectAsync(window->DisconnectRequested, [this] { CloseWindows(); });
    connections_.ConnectAsync(window->BandwidthSelected, [this](int bitsPerSecond) { SetMaxBandwidth(bitsPerSecond); });
    window->Show();
    // Places only the new window, from the layout kept for one window per monitor; the others stay
    // where they are.
    if (applyLayout)
        ApplyMonitorConfig(layouts_.StoredOrDefaultConfig(ClientMonitorConfig::kWindowPerMonitorModeId), {window});
    windows_.push_back(window);
    UpdateWindowTitles();
}

SessionWindow* RDController::FindWindowForMonitorID(const std::string& monitorId) const {
    const auto found = std::find_if(windows_.begin(), windows_.end(),
                                    [&](const SessionWindow* window) { return window->MonitorId() == monitorId; });
    return found == windows_.end() ? nullptr : *found;
}

SessionWindow* RDController::GetActiveWindow() const {
    const auto found =
        std::find_if(windows_.begin(), windows_.end(), [](const SessionWindow* window) { return window->IsActive(); });
    return found == windows_.end() ? nullptr : *found;
}

// The part of the remote picture a window shows. For displays of 160x240 at x = 0 and x = 160, the
// second gives (160, 0, 160, 240). An id that is empty or not listed gives the whole frame, here
// 320 by 240.
QRectF RDController::GetMonitorRect(const std::string& monitorId) const {
    // Without a frame the rectangle is empty. The product is taken in 64 bits because large sizes,
    // such as 65536 by 65536, would overflow 32.
    if (static_cast<int64_t>(frameWidth_) * frameHeight_ <= 0) return {};
    for (const MonitorInfo& monitor : RemoteMonitors())
        if (monitor.ID == monitorId) return QRectF(monitor.Origin.x, monitor.Origin.y, monitor.Size.width, monitor.Size.height);
    return QRectF(0, 0, frameWidth_, frameHeight_);
}

bool RDController::HasMultipleMonitors() const { return RemoteMonitors().size() >= 2; }

// Returns a copy, so a caller can open or close windows while going through it.
std::vector<MonitorInfo> RDController::RemoteMonitors() const {
    return session_->GetSessionControl()->monitors.Get().current;
}

bool RDController::WindowPerMonitor() const { return session_->GetSessionControl()->windowPerMonitor.Get(); }

// The frame's size is stored first because GetMonitorRect works from it. The first frame after a
// connect then arranges the windows before the loop, so windows opened for it are drawn with this
// same frame.
void RDController::OnVideoFrame(const BitmapBuffer& source, const BitmapBuffer& renderable) {
    lastFrame_ = source;
    frameWidth_ = renderable.rect.width;
    frameHeight_ = renderable.rect.height;
    silentReconnects_.OnPictureShown();
    if (!frameSinceConnect_) {
        frameSinceConnect_ = true;
        OnSessionFirstVideoFrame();
    }
    for (SessionWindow* window : windows_) {
        const QRectF target = GetMonitorRect(window->MonitorId());
        // The window is told of its part only when that changed or when it has no picture yet, not
        // at each frame.
        if (target != window->SourceRect() || !window->ShowsPicture()) window->ShowPictureOf(target);
        window->DrawFrame(renderable, target);
    }
}

// Runs once per connect, at its first picture. It marks the record connected, restores the layout
// the first time only, and then brings the key mapper, the stored host kind, the modifiers and the
// menus up to date.
void RDController::OnSessionFirstVideoFrame() {
    const std::shared_ptr<ServerContact> contact = GetContact();
    contact->SetInt(record_keys::kServerConnectionStatusNonPersisted, kConnectedStatus);
    if (GetActiveWindow()) clipboard_.OnLocalClipboardChanged();
    // A reconnect keeps the windows where the user has them since.
    if (!firstFrameReceived_) {
        firstFrameReceived_ = true;
        RestoreMonitorLayout();
    }
    const int32_t bitrate = contact->GetInt(record_keys::kMaxTargetBitrateBPS);
    // A limit of 0 means there is none to show. The active window is looked up after the delay, so
    // the message goes to the one in use by then.
    if (bitrate > 0) runner_.RunAsync([this, bitrate] { ShowBandwidthHud(bitrate); }, kBandwidthHudDelay);
    session_->ReloadKeyMapper();
    const std::shared_ptr<RDSessionControl> control = session_->GetSessionControl();
    // The host's kind is known from the first picture on.
    if (RDClientBase* protocol = session_->protocol()) control->remoteServerInfo.Set(protocol->GetRemoteServerInfo());
    const uint32_t hostKind = control->remoteServerInfo.Get().osKind;
    const int32_t storedKind = contact->GetInt(record_keys::kOSTypeCode);
    // Fills in a missing kind but never replaces a stored Windows or Mac: stored 0 with host 2
    // becomes 2 and is saved, while stored 1 with host 2 stays 1.
    if (storedKind != kWindowsHost && storedKind != kMacHost && (hostKind == kWindowsHost || hostKind == kMacHost)) {
        contact->SetInt(record_keys::kOSTypeCode, static_cast<int32_t>(hostKind));
        contact->SaveRequested();
    }
    ResendModifiers();
    // Set before the menus and check marks are updated below, so that they show it. The other
    // modes leave the flag as it was.
    if (SendShortcutsMode() == client::SEND_SHORTCUTS_ON_CONNECT) sendWindowsShortcuts_ = true;
    RefreshMenus();
    UpdateShortcutsChecks();
}

// Brings the host's modifier keys to a known state by releasing all eight and then pressing those
// that were held. With only bit 0x01 held, all go up and that one goes down again.
void RDController::ResendModifiers() {
    KeyMapper& mapper = *session_->GetSessionControl()->keyMapper;
    // Read before the release below, which could otherwise change the state that has to be
    // restored.
    const uint32_t held = mapper.RemoteState().sideModifiers();
    mapper.EmitRemoteKeys(keys::ModifierTransitions(kAllSideModifiers, 0), false);
    mapper.EmitRemoteKeys(keys::ModifierTransitions(0, held), false);
}

// The layout is saved before ApplyWindowMode opens, closes or moves windows. That method takes the
// mode from the session's control and not from this argument, so the control must already hold the
// new one.
void RDController::OnWindowPerMonitorChanged(bool perMonitor) {
    // The layout of the mode being left.
    SaveMonitorConfig(perMonitor ? ClientMonitorConfig::kWindowAllMonitorsModeId
                                 : ClientMonitorConfig::kWindowPerMonitorModeId,
                      windows_);
    ApplyWindowMode();
    GetContact()->SetBool(record_keys::kWindowPerMonitor, perMonitor);
    GetContact()->SaveRequested();
}

void RDController::RestoreMonitorLayout() {
    ApplyWindowMode();
    // ExpandToWindowPerMonitor returns before it selects anything if there is no monitor or
    // window, so the selection is made here too.
    if (WindowPerMonitor()) session_->SelectMonitor(kAllMonitors);
}

void RDController::ApplyWindowMode() {
    // Taken before any window opens or closes, and applied only when the right windows exist.
    const client::ConnectionMonitorConfig config = layouts_.StoredOrDefaultConfig(WindowModeId());
    if (WindowPerMonitor()) {
        ExpandToWindowPerMonitor();
        ApplyMonitorConfig(config, windows_);
    } else {
        CollapseToSingleWindow();
        ApplyMonitorConfig(config, windows_);
        // The single window shows what the session selects, so the stored choice of monitor is
        // restored as well as the placement.
        session_->SelectMonitor(config.selected_monitor_id());
    }
    UpdateWindowTitles();
}

void RDController::CollapseToSingleWindow() {
    if (windows_.empty()) return;
    // The window in use survives; if none is active, the first one does.
    SessionWindow* kept = GetActiveWindow();
    if (!kept) kept = windows_.front();
    // A copy, since closing a window runs OnWindowClosed at once, which may change the list.
    const std::vector<SessionWindow*> windows = windows_;
    for (SessionWindow* window : windows)
        if (window != kept) window->CloseWindow();
    // With an empty id GetMonitorRect gives the whole frame, so the window shows everything the
    // session sends.
    kept->SetMonitorID("");
}

void RDController::ExpandToWindowPerMonitor() {
    const std::vector<MonitorInfo> monitors = RemoteMonitors();
    // Without a remote monitor the one window stays as it is.
    if (monitors.empty() || windows_.empty()) return;
    // Each window cuts its part out of one common frame, so that frame has to hold all displays.
    session_->SelectMonitor(kAllMonitors);
    // The first window is reused for the first monitor. With one window and two monitors the loop
    // then opens just one more, for the second.
    windows_.front()->SetMonitorID(monitors.front().ID);
    for (const MonitorInfo& monitor : monitors)
        if (!FindWindowForMonitorID(monitor.ID)) LaunchWindowForMonitorID(monitor.ID, true);
}

// New windows open before old ones close. If the only monitor is replaced by another, its window
// is no longer the last one when the closing starts and can go; in the opposite order it would be
// kept as the last.
void RDController::OnMonitorsChanged(const RDSessionControl::Monitors& monitors) {
    // An empty list (also that of a stopped session) opens and closes nothing.
    if (WindowPerMonitor() && !monitors.current.empty()) {
        session_->SelectMonitor(kAllMonitors);
        // A window without a monitor takes the first one before any are launched, so that monitor
        // does not get a second window.
        if (!windows_.empty() && windows_.front()->MonitorId().empty())
            windows_.front()->SetMonitorID(monitors.current.front().ID);
        LaunchWindowsForNewMonitors(monitors);
        CloseWindowsOfRemovedMonitors(monitors.current);
    }
    UpdateWindowTitles();
    ShowActiveDisplayHud();
}

// If A and B were listed, the user closed B's window and the list becomes A, B and C, only C gets
// a new window.
void RDController::LaunchWindowsForNewMonitors(const RDSessionControl::Monitors& monitors) {
    if (!WindowPerMonitor()) return;
    // A monitor listed before whose window the user closed stays without one.
    for (const MonitorInfo& monitor : monitors.current)
        if (!FindWindowForMonitorID(monitor.ID) && !Lists(monitors.previous, monitor.ID))
            LaunchWindowForMonitorID(monitor.ID, true);
}

void RDController::CloseWindowsOfRemovedMonitors(const std::vector<MonitorInfo>& current) {
    if (!WindowPerMonitor()) return;
    // Copied because closing shortens the list while the loop is running.
    const std::vector<SessionWindow*> windows = windows_;
    for (SessionWindow* window : windows) {
        // The size is read from the live list on each pass, so the last window stays open even if
        // its monitor is gone.
        if (windows_.size() <= 1) break;
        const std::string id = window->MonitorId();
        // A window with an empty id is not tied to a monitor and stays open.
        if (!id.empty() && !Lists(current, id)) window->CloseWindow();
    }
}

void RDController::OnFullscreenChanged(bool fullscreen) {
    GetContact()->SetInt(record_keys::kServerStartInWindowType, fullscreen ? kFullScreen : kWindowed);
    // Only this mode ties the shortcuts to full screen; in the others the flag keeps its value.
    // The window type above is recorded in either case.
    if (SendShortcutsMode() != client::SEND_SHORTCUTS_IN_FULLSCREEN) return;
    sendWindowsShortcuts_ = fullscreen;
    UpdateShortcutsChecks();
}

void RDController::OnDisplayActionMonitorSelected(const std::string& monitorId) {
    // With a single window the choice only changes what the session sends; no window opens or
    // closes.
    if (!WindowPerMonitor()) {
        session_->SelectMonitor(monitorId);
        return;
    }
    if (monitorId == kAllMonitors) {
        // Going back to a single window makes ApplyWindowMode select the stored monitor. The
        // delayed call comes after that, so the user's choice of all displays is the one that
        // remains.
        session_->GetSessionControl()->windowPerMonitor.Set(false);
        runner_.RunAsync([this] { session_->SelectMonitor(kAllMonitors); }, kSelectAllDelay);
        return;
    }
    // An open window is brought forward, and a second one is not made; a monitor whose window was
    // closed gets a new one.
    if (SessionWindow* window = FindWindowForMonitorID(monitorId)) {
        window->Activate();
    } else {
        LaunchWindowForMonitorID(monitorId, true);
    }
}

void RDController::OnCycleDisplays(SessionWindow* window) {
    if (WindowPerMonitor()) {
        CycleDisplayWindow(window);
    } else {
        session_->SelectNextMonitor();
    }
}

// Moves on in the order of the monitor list and wraps at its end: with three displays the third
// leads back to the first.
void RDController::CycleDisplayWindow(SessionWindow* window) {
    const std::vector<MonitorInfo> monitors = RemoteMonitors();
    const std::string id = window->MonitorId();
    const auto found = std::find_if(monitors.begin(), monitors.end(), [&](const MonitorInfo& m) { return m.ID == id; });
    // A window whose id is empty or no longer listed has no next display, so nothing happens.
    if (found == monitors.end()) return;
    const std::string next = std::next(found) == monitors.end() ? monitors.front().ID : std::next(found)->ID;
    if (SessionWindow* nextWindow = FindWindowForMonitorID(next)) {
        nextWindow->Activate();
    } else {
        LaunchWindowForMonitorID(next, true);
    }
}

// A single window carries an empty id of its own, so its display is the one selected in the
// session.
std::string RDController::GetWindowMonitorID(const SessionWindow* window) const {
    if (WindowPerMonitor()) return window->MonitorId();
    return session_->GetSessionControl()->selectedMonitorId.Get();
}

// Displays are numbered from 1 by their place in the current list, so the second entry is "Display
// 2" and a label can change with the list.
std::string RDController::GetDisplayLabel(const std::string& monitorId) const {
    if (monitorId.empty()) return "All Displays";
    const std::vector<MonitorInfo> monitors = RemoteMonitors();
    for (size_t index = 0; index < monitors.size(); ++index)
        if (monitors[index].ID == monitorId) return fmt::format("Display {}", index + 1);
    return "Unknown";
}

std::string RDController::GetDisplayTitleWithName(const std::string& monitorId) const {
    return fmt::format("{} - {}", GetComputerDisplayName(), GetDisplayLabel(monitorId));
}

// In full screen the computer's name is included, as in "Lab - Display 2"; in a window the label
// alone is returned, "Display 2".
std::string RDController::GetWindowDisplayTitle(const SessionWindow* window) const {
    const std::string id = GetWindowMonitorID(window);
    return window->IsFullScreen() ? GetDisplayTitleWithName(id) : GetDisplayLabel(id);
}

// Has to run again when windows, monitors or the mode change, since the titles are built from all
// three. With fewer than two monitors only the first window is named, without a display label.
void RDController::UpdateWindowTitles() {
    if (windows_.empty()) return;
    if (!HasMultipleMonitors()) {
        windows_.front()->SetTitle(GetComputerDisplayName());
        return;
    }
    for (SessionWindow* window : windows_) window->SetTitle(GetDisplayTitleWithName(GetWindowMonitorID(window)));
}

}  // namespace vopa
