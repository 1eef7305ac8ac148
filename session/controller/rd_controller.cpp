/*
 * Runs the GUI side of a session by connecting its signals to handlers and deciding what follows
 * when it ends. The constructor wires the signals, opens the first window and sets the session up.
 * From then on OnSessionStatus handles each end of the session: it reconnects, asks for
 * credentials, shows a dialog or closes the windows. The dialogs lead back to either Reconnect or
 * CloseWindows. OnWindowClosed is where the last window's closing disconnects the session and
 * raises Closed.
 */
#include "session/controller/rd_controller.h"

#include <QGuiApplication>

#include <algorithm>
#include <utility>

#include "base/logging/log.h"
#include "base/logging/log_component.h"
#include "base/power/power_events.h"
#include "contacts/contact_keys.h"
#include "contacts/preferences.h"
#include "contacts/server_contact.h"
#include "session/controller/session_error_dialog.h"
#include "protocol/corran/session_menu_model.h"
#include "session/controller/session_window.h"
#include "session/rd_session.h"

namespace vopa {
namespace {

namespace record_keys = contact_keys;
using Status = RDSession::SessionControl::Status;

constexpr int32_t kConnecting = 2;
constexpr int32_t kIdle = 0;
// Two seconds between the wake signal and the reconnect check.
const TimeVal kWakeDelay(2, 0);
// The second argument is in microseconds: 0.5 s without a further LayoutChanged before the layout
// is sent.
const TimeVal kLayoutSettleDelay(0, 500000);

}  // namespace

// Members are initialised in the order they are declared, so log_ can still read the session
// parameter before session_ moves from it. A dependency left empty falls back to the application's
// own object or function.
RDController::RDController(std::shared_ptr<RDSession> session, Dependencies dependencies)
    : log_(session->log()->CreateChild("rdc")),
      mouseLog_(log_->CreateSubComponent("evt.mouse")),
      session_(std::move(session)),
      preferences_(dependencies.preferences ? *dependencies.preferences : Preferences::Instance()),
      openWindow_(dependencies.openWindow ? std::move(dependencies.openWindow)
                                          : [this](const std::string& id) { return MakeDisplayWindow(id); }),
      runErrorDialog_(dependencies.runErrorDialog ? std::move(dependencies.runErrorDialog) : RunSessionErrorDialog),
      localKeyboard_(dependencies.localKeyboard ? std::move(dependencies.localKeyboard) : ReadLocalKeyboard),
      clock_(dependencies.clock ? std::move(dependencies.clock) : &TimeVal::Now),
      layouts_(log_, session_, preferences_, LayoutDependencies()),
      credentials_(preferences_),
      runner_(session_->guiRunner()),
      clipboard_(log_, *session_, *QGuiApplication::clipboard(),
                 {[this] { return frameSinceConnect_; }, [this] { return GetActiveWindow() != nullptr; }}),
      connections_("rdc", session_->guiRunner()) {
    const std::shared_ptr<RDSession::SessionControl> control = session_->GetSessionControl();
    connections_.ConnectSameThread(control->monitors.changed,
                                   [this](const RDSessionControl::Monitors& monitors) { OnMonitorsChanged(monitors); });
    connections_.ConnectSameThread(GetContact()->DidChange,
                                   [this](const std::string&, const std::string& key) { OnContactPropertyChanged(key); });
    // The frame slot below captures its own shared pointer to the factory instead of the
    // controller, so the decoding thread reaches no controller member and the factory lives as
    // long as the slot.
    rendererFactory_ = std::make_shared<BitmapRendererFactory>(log_, session_->guiRunner(), preferences_,
                                                               std::move(dependencies.texturePools));
    // On the decoding thread: the factory alone is touched there.
    connections_.ConnectSameThread(session_->events()->frameOnPump,
                                   [factory = rendererFactory_](const BitmapBuffer& frame) { factory->OnFrame(frame); });
    connections_.ConnectSameThread(rendererFactory_->FrameReady,
                                   [this](const BitmapBuffer& source, const BitmapBuffer& renderable) {
                                       OnVideoFrame(source, renderable);
                                   });
    PowerEvents& power = dependencies.power ? *dependencies.power : PowerEvents::Instance();
    connections_.ConnectAsync(power.Resumed, [this] { OnResumed(); }, kWakeDelay);
    connections_.ConnectAsyncDebouncedFromLastCall(LayoutChanged, [this] {
        UpdateVirtualMonitorResolutions();
        SendMonitorLayout();
    }, kLayoutSettleDelay);
    // Handles a status that was set before the controller subscribed to changes in the next
    // statement.
    OnSessionStatus();
    // Asynchronous, so that a handler that may stop and restart the session does not run inside
    // the signal that reported the change.
    connections_.ConnectAsync(control->status.changed, [this](Status) { OnSessionStatus(); });
    connections_.ConnectAsync(control->windowPerMonitor.changed,
                              [this](bool perMonitor) { OnWindowPerMonitorChanged(perMonitor); });
    connections_.ConnectAsync(control->selectedMonitorId.changed, [this](const std::string&) {
        UpdateWindowTitles();
        ShowActiveDisplayHud();
    });
    connections_.ConnectSameThread(control->statistics.changed,
                                   [this](const RDSession::SessionControl::Statistics&) { UpdateStatusBar(); });
    credentials_.setModal(true);
    connections_.ConnectAsync(credentials_.prompt().Closed, [this](bool cancelled) { OnCredentialsClosed(cancelled); });
    LaunchWindowForMonitorID("", false);
    SetupSession();
}

RDController::~RDController() {
    // The windows are held as plain pointers, so those still open have to be released here.
    for (SessionWindow* window : windows_) window->DeleteLater();
}

// Runs at construction and again on each reconnect, before the session starts. The protocol is
// initialised first; the menu model can still be null afterwards, and then no menu signal is
// connected.
void RDController::SetupSession() {
    session_->EnsureProtocolInitialized();
    if (ui::SessionMenuModel* menus = session_->menuModel())
        connections_.ConnectAsync(menus->MenuChanged, [this] { RefreshMenus(); });
    UpdateVirtualMonitorResolutions();
    SendMonitorLayout();
}

// The order matters: the old connection is stopped before the set-up is repeated, and the start
// comes last so that the monitor layout is sent before it.
void RDController::Reconnect() {
    GetContact()->SetInt(record_keys::kServerConnectionStatusNonPersisted, kConnecting);
    session_->StopSession();
    // Cleared between stop and start, so that the flag, which the clipboard also reads, speaks
    // only for the new connection.
    frameSinceConnect_ = false;
    SetupSession();
    session_->StartSession();
}

void RDController::CloseWindows() {
    // Iterates over a copy because OnWindowClosed erases from windows_, which would invalidate the
    // loop's iterator if a close reached it during the loop.
    const std::vector<SessionWindow*> windows = windows_;
    for (SessionWindow* window : windows) window->CloseWindow();
}

std::string RDController::GetComputerDisplayName() const {
    const std::string name = GetContact()->GetDisplayName();
    return name.empty() ? "Remote Computer" : name;
}

std::shared_ptr<ServerContact> RDController::GetContact() const { return session_->contact(); }

// Acts only on kEnded; other statuses return early. A silent reconnect is tried before the error
// is looked up, so a failure it accepts shows no dialog.
void RDController::OnSessionStatus() {
    const std::string name = GetComputerDisplayName();
    const std::shared_ptr<RDSession::SessionControl> control = session_->GetSessionControl();
    if (control->status.Get() != Status::kEnded) return;
    if (silentReconnects_.TakeFor(session_->GetFailure())) {
        VOPA_LOG_INFO(log_, "Possible transient network error, reconnecting...");
        Reconnect();
        return;
    }
    std::string title;
    std::string message;
    // Fills title and message besides returning the action; only kFailureShowError uses the two
    // texts.
    const int32_t action = session_->GetErrorMessage(title, message);
    switch (action) {
        case kFailureReconnect:
            Reconnect();
            break;
        case kFailureAskMacCredentials:
        case kFailureAskCredentials:
        case kFailureAskWindowsCredentials:
            PromptForCredentials(action);
            break;
        case kFailureShowError:
            ShowErrorDialog(title, message, name);
            break;
        case kFailureComputerOffline:
            ShowOfflineNotice(name);
            break;
        // An action not listed above closes the windows.
        default:
            CloseWindows();
            break;
    }
}

void RDController::PromptForCredentials(int32_t action) {
    // A prompt already on screen is kept, since loading the contact again would replace what the
    // user has typed.
    if (credentials_.isVisible()) return;
    const std::shared_ptr<ServerContact> contact = GetContact();
    const DialogTexts texts = CredentialPromptTexts(action, contact->GetDisplayName());
    credentials_.setWindowTitle(QString::fromStdString(texts.windowTitle));
    credentials_.SetTitle(QString::fromStdString(texts.text));
    // The protocol may be null; the offer is then decided with capability bits of 0.
    RDClientBase* protocol = session_->protocol();
    credentials_.SetScreenShareOffered(OffersScreenShare(contact->GetInt(record_keys::kConnectionTypeCode), protocol != nullptr,
                                                         protocol ? protocol->GetRemoteServerInfo().capabilityBits : 0));
    credentials_.Load(contact);
    // The prompt object is reused, so a request from an earlier showing must not carry over into
    // this one.
    credentials_.prompt().screenShareRequested = false;
    credentials_.FocusFirstField();
    // Does not wait for an answer: the prompt's Closed signal later brings it to
    // OnCredentialsClosed.
    credentials_.show();
}

void RDController::OnCredentialsClosed(bool cancelled) {
    if (cancelled) {
        CloseWindows();
        return;
    }
    // Set before Reconnect so that the contact already carries the choice when the session starts
    // again. It stays set over further reconnects until the last window closes.
    if (credentials_.prompt().screenShareRequested) GetContact()->SetBool(record_keys::kUseInteractiveAuthNonPersisted, true);
    Reconnect();
}

void RDController::ShowOfflineNotice(const std::string& name) {
    const DialogTexts notice = OfflineNotice(name, preferences_.GetAuthTokens().CollectEmails());
    // The dialog blocks until answered; true means try again, false gives the session up.
    if (runErrorDialog_(notice)) {
        Reconnect();
    } else {
        CloseWindows();
    }
}

void RDController::ShowErrorDialog(const std::string& title, const std::string& message, const std::string& name) {
    if (runErrorDialog_(ErrorDialogTexts(title, message, name))) {
        Reconnect();
    } else {
        CloseWindows();
    }
}

// Arrives after the wake delay, so the status tested is the one at that moment. A session that has
// ended meanwhile is left to OnSessionStatus.
void RDController::OnResumed() {
    if (!silentReconnects_.pictureEverShown() || session_->GetSessionControl()->status.Get() != Status::kConnected)
        return;
    VOPA_LOG_INFO(log_, "System waking, reconnecting...");
    Reconnect();
}

// The statistics text appears in the first window only, and only while connected at display level
// 1. With no windows the loop body never runs, so front() is not called on an empty list.
void RDController::UpdateStatusBar() {
    const std::shared_ptr<RDSession::SessionControl> control = session_->GetSessionControl();
    const bool shown = control->status.Get() == Status::kConnected && preferences_.GetStatsDisplayLevel() == 1;
    for (SessionWindow* window : windows_) {
        if (shown && window == windows_.front()) {
            window->SetStatusBarText(control->statistics.Get().text);
        } else {
            window->HideStatusBar();
        }
    }
}


void RDController::OnWindowClosed(SessionWindow* window) {
    const auto found = std::find(windows_.begin(), windows_.end(), window);
    // A window no longer in the list is ignored, so a second report of the same close has no
    // effect.
    if (found == windows_.end()) return;
    // The deletion has to be a deferred one, because the next statement still hands the window on
    // to have its placement saved.
    window->DeleteLater();
    SaveMonitorConfig(WindowModeId(), {window});
    windows_.erase(found);
    // The session goes on while another window is open; the clean-up below belongs to the last
    // one.
    if (!windows_.empty()) return;
    const std::shared_ptr<ServerContact> contact = GetContact();
    // The password and the interactive sign-in choice are dropped here and not in Reconnect, which
    // still needs them.
    contact->SetPasswordNonPersisted("");
    contact->SetBool(record_keys::kUseInteractiveAuthNonPersisted, false);
    contact->SetInt(record_keys::kServerConnectionStatusNonPersisted, kIdle);
    session_->Disconnect();
    // Kept last, so that no member is used after the listeners have run, as one of them may let go
    // of the controller.
    Closed();
}

}  // namespace vopa
