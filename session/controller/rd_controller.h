#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/signals/signal.h"
#include "base/signals/signal_connections.h"
#include "session/controller/cred_ui.h"
#include "session/controller/session_status_policy.h"

namespace vopa {

class LogComponent;
class PowerEvents;
class Preferences;
class RDSession;
class ServerContact;
class SessionWindow;

// The GUI side of one session: it follows the session's status, retries a
// transient failure silently once per picture shown, asks for credentials,
// shows failures, reconnects on request and after a wake from sleep, and
// raises Closed once its last window has closed. GUI thread only.
class RDController {
public:
    struct Dependencies {
        Preferences* preferences = nullptr;
        PowerEvents* power = nullptr;
        // Opens a window of the session for a monitor id (empty: all displays).
        std::function<SessionWindow*(const std::string& monitorId)> openWindow;
        // Runs the error dialog modally; true for "Try Again".
        std::function<bool(const DialogTexts& texts)> runErrorDialog;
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

    // The last window has closed.
    signals::signal<void()> Closed;

private:
    void OnFrame();
    void PromptForCredentials(int32_t action);
    void OnCredentialsClosed(bool cancelled);
    void ShowOfflineNotice(const std::string& name);
    void OnResumed();
    void OpenWindow(const std::string& monitorId);

    const std::shared_ptr<LogComponent> log_;
    const std::shared_ptr<RDSession> session_;
    Preferences& preferences_;
    const std::function<SessionWindow*(const std::string&)> openWindow_;
    const std::function<bool(const DialogTexts&)> runErrorDialog_;
    std::vector<SessionWindow*> windows_;
    CredUI credentials_;
    SilentReconnects silentReconnects_;
    // A picture arrived since the last (re)connect.
    bool frameSinceConnect_ = false;
    // Last, so that no callback outlives the members it uses.
    SignalConnections connections_;
};

}  // namespace vopa
