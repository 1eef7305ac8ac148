#pragma once

#include <QRectF>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/signals/signal.h"
#include "base/signals/signal_connections.h"
#include "base/task/tracked_runner.h"
#include "media/bitmap_buffer.h"
#include "session/controller/bitmap_renderer_factory.h"
#include "session/controller/cred_ui.h"
#include "session/controller/session_clipboard.h"
#include "session/controller/local_keyboard.h"
#include "session/controller/monitor_layouts.h"
#include "session/controller/session_status_policy.h"
#include "session/controller/session_window.h"
#include "session/rd_session_control.h"

namespace vopa {

class LogComponent;
class PowerEvents;
class Preferences;
class RDSession;
class ServerContact;

namespace ui {
class MenuItem;
}

// The GUI side of one session: it opens the session's windows, one for all
// displays or one per remote monitor, hands them the decoded frames, keeps
// their menus and head-up messages in step and passes their mouse input on; it
// follows the session's status, retries a transient failure silently once
// per picture shown, asks for credentials, shows failures, reconnects on
// request and after a wake from sleep, and raises Closed once its last
// window has closed. GUI thread only.
class RDController {
public:
    struct Dependencies {
        Preferences* preferences = nullptr;
        PowerEvents* power = nullptr;
        // The texture pools of OpenGL drawing; empty draws in software.
        BitmapRendererFactory::TexturePoolMaker texturePools = BitmapRendererFactory::OpenGLTexturePools();
        // Opens a window following the session for a monitor id (empty: all
        // displays); by default a display window.
        std::function<SessionWindow*(const std::string& monitorId)> openWindow;
        // Runs the error dialog modally; true for "Try Again".
        std::function<bool(const DialogTexts& texts)> runErrorDialog;
        // By default Qt's modifiers and the X server's Caps Lock.
        std::function<LocalKeyboard()> localKeyboard;
        // The monotonic time of window activations; by default the system's.
        std::function<TimeVal()> clock;
    };

    // The creator keeps the controller, follows Closed and then starts the session.
    RDController(std::shared_ptr<RDSession> session, Dependencies dependencies);
    RDController(const RDController&) = delete;
    RDController& operator=(const RDController&) = delete;
    ~RDController();

    void SetupSession();
    // The session's stop, the controller's set-up, the session's start.
    void Reconnect();
    void CloseWindows();
    std::string GetComputerDisplayName() const;
    const std::shared_ptr<RDSession>& GetSession() const { return session_; }
    std::shared_ptr<ServerContact> GetContact() const;
    void OnSessionStatus();
    void ShowErrorDialog(const std::string& title, const std::string& message, const std::string& name);
    void UpdateStatusBar();
    void OnWindowClosed(SessionWindow* window);
    CredUI& credentialsDialog() { return credentials_; }

    // Windows and monitors. `applyLayout`: the window takes its monitor's
    // stored placement of the window-per-monitor mode.
    void LaunchWindowForMonitorID(const std::string& monitorId, bool applyLayout);
    SessionWindow* FindWindowForMonitorID(const std::string& monitorId) const;
    SessionWindow* GetActiveWindow() const;
    // The frame region of a remote monitor: the whole frame for an id not
    // listed, empty before the first frame.
    QRectF GetMonitorRect(const std::string& monitorId) const;
    bool HasMultipleMonitors() const;
    void OnMonitorsChanged(const RDSessionControl::Monitors& monitors);
    void OnWindowPerMonitorChanged(bool perMonitor);
    void OnVideoFrame(const BitmapBuffer& source, const BitmapBuffer& renderable);
    void OnSessionFirstVideoFrame();
    void CollapseToSingleWindow();
    void ExpandToWindowPerMonitor();
    void LaunchWindowsForNewMonitors(const RDSessionControl::Monitors& monitors);
    void CloseWindowsOfRemovedMonitors(const std::vector<MonitorInfo>& current);
    // A display chosen in a window's menus; "all" for every display.
    void OnDisplayActionMonitorSelected(const std::string& monitorId);
    void CycleDisplayWindow(SessionWindow* window);
    // Places the windows as stored for the window mode, at the first picture
    // and after a switch of the mode.
    void RestoreMonitorLayout();
    void ApplyWindowMode();
    void UpdateWindowTitles();
    std::string GetWindowMonitorID(const SessionWindow* window) const;
    std::string GetDisplayLabel(const std::string& monitorId) const;
    std::string GetDisplayTitleWithName(const std::string& monitorId) const;
    std::string GetWindowDisplayTitle(const SessionWindow* window) const;
    const std::vector<SessionWindow*>& windows() const { return windows_; }

    // Menus, head-up messages and mouse input.
    void RefreshMenus();
    // An entry no longer in the session's menu model is ignored.
    void OnMenuItemChosen(const ui::MenuItem* item);
    void ShowBandwidthHud(int bitsPerSecond);
    void SetMaxBandwidth(int bitsPerSecond);
    void ShowShortcutsHud(SessionWindow* window, bool enabled);
    void UpdateShortcutsChecks();
    void ShowDisplayHud(SessionWindow* window);
    void ShowActiveDisplayHud();
    void OnWindowActivated(SessionWindow* window);
    void OnWindowDeactivated();
    void OnMouseEvent(SessionWindow* window, const QPointF& global, Qt::MouseButton button,
                      SessionWindow::MouseState state, const RDDirectionalInfo& pen);
    // Whether system key combinations go to the remote computer.
    bool sendsWindowsShortcuts() const { return sendWindowsShortcuts_; }
    // The newest frame the session delivered; empty before the first.
    const BitmapBuffer& lastFrame() const { return lastFrame_; }
    BitmapRendererFactory& rendererFactory() { return *rendererFactory_; }

    // Monitor layouts and display sizes: what the host is asked to show and
    // to offer virtual monitors, and where the windows were, per window mode.
    void SendMonitorLayout();
    void UpdateVirtualMonitorResolutions();
    std::vector<DisplayResolution> GetResolutionChoices() const;
    void OnContactPropertyChanged(const std::string& key);
    void SaveMonitorConfig(const std::string& modeId, const std::vector<SessionWindow*>& windows);
    client::RemoteMonitorConfig MakeRemoteMonitorConfig(const SessionWindow& window) const;
    client::ConnectionMonitorConfig DefaultAllMonitorsConfig() const;
    client::ConnectionMonitorConfig DefaultPerMonitorConfig() const;
    void ApplyMonitorConfig(const client::ConnectionMonitorConfig& config, const std::vector<SessionWindow*>& windows);
    void ApplyRemoteMonitorConfig(SessionWindow& window, const client::RemoteMonitorConfig& config);
    // The layout asked of the host has to be sent again; handled 0.5 s after
    // the last raise of a burst.
    signals::signal<void()> LayoutChanged;

    // The last window has closed.
    signals::signal<void()> Closed;

private:
    void PromptForCredentials(int32_t action);
    void OnCredentialsClosed(bool cancelled);
    void ShowOfflineNotice(const std::string& name);
    void OnResumed();
    SessionWindow* MakeDisplayWindow(const std::string& monitorId);
    void OnFullscreenChanged(bool fullscreen);
    void OnCycleDisplays(SessionWindow* window);
    bool WindowPerMonitor() const;
    bool HasWindow(const SessionWindow* window) const;
    int32_t SendShortcutsMode() const;
    std::vector<MonitorInfo> RemoteMonitors() const;
    void ResendModifiers();
    // The id of the current window mode, under which its layout is stored.
    std::string WindowModeId() const;
    MonitorLayouts::Dependencies LayoutDependencies();

    const std::shared_ptr<LogComponent> log_;
    const std::shared_ptr<LogComponent> mouseLog_;
    const std::shared_ptr<RDSession> session_;
    Preferences& preferences_;
    const std::function<SessionWindow*(const std::string&)> openWindow_;
    const std::function<bool(const DialogTexts&)> runErrorDialog_;
    const std::function<LocalKeyboard()> localKeyboard_;
    const std::function<TimeVal()> clock_;
    std::vector<SessionWindow*> windows_;
    MonitorLayouts layouts_;
    // Of the newest video frame.
    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;
    BitmapBuffer lastFrame_;
    std::shared_ptr<BitmapRendererFactory> rendererFactory_;
    CredUI credentials_;
    SilentReconnects silentReconnects_;
    // A picture arrived since the last (re)connect.
    bool frameSinceConnect_ = false;
    // Set by the controller's first picture; never cleared.
    bool firstFrameReceived_ = false;
    bool sendWindowsShortcuts_ = false;
    TimeVal lastDeactivation_;
    TrackedRunner runner_;
    SessionClipboard clipboard_;
    // Last, so that no callback outlives the members it uses.
    SignalConnections connections_;
};

}  // namespace vopa
