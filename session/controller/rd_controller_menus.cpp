// The controller's part in its windows' menus and head-up messages, and the
// windows' mouse input on its way to the session.

#include <fmt/format.h>

#include <algorithm>

#include "base/logging/log.h"
#include "contacts/contact_keys.h"
#include "contacts/server_contact.h"
#include "protocol/corran/rtc_protocol.h"
#include "protocol/corran/session_menu_model.h"
#include "session/controller/rd_controller.h"
#include "session/rd_session.h"
#include "ui/display/rate_menu_plan.h"

namespace vopa {
namespace {

namespace record_keys = contact_keys;

// SetMaxBandwidth compares this with the record's protocol type code: a match sends the new limit
// to the host, any other code only stores and shows it.
constexpr int32_t kCorranProtocol = 2;
constexpr int32_t kCapsLock = 1;
// These bits are ORed into one value for the session: a left press is 0x4 | 0x1 = 0x5, its release
// 0x4 | 0x2 = 0x6, and a plain move 0.
constexpr uint16_t kPressed = 0x1;
constexpr uint16_t kReleased = 0x2;
constexpr uint16_t kLeftButton = 0x4;
constexpr uint16_t kRightButton = 0x8;
constexpr uint16_t kMiddleButton = 0x10;
// An activation this soon after a deactivation is a switch between the
// session's own windows.
const TimeVal kActivationSettle(0, 100000);
// The time since the last deactivation must exceed this before an activated window shows its
// display.
const TimeVal kQuickSwitch(0, 500000);

}  // namespace

// The shared menu model is rebuilt before the windows update their own menus. Without a model the
// windows are still updated.
void RDController::RefreshMenus() {
    session_->EnsureProtocolInitialized();
    if (ui::SessionMenuModel* menus = session_->menuModel()) menus->Rebuild();
    for (SessionWindow* window : windows_) window->UpdateMenus();
}

void RDController::OnMenuItemChosen(const ui::MenuItem* item) {
    session_->EnsureProtocolInitialized();
    ui::SessionMenuModel* menus = session_->menuModel();
    // The item comes as a bare pointer and is dereferenced only once the current menu tree is
    // found to contain it, so an item from elsewhere is ignored.
    if (!menus || !item || !menus->root().Contains(item)) return;
    menus->OnItemActivated(*item);
}

void RDController::ShowBandwidthHud(int bitsPerSecond) {
    // With no active window the message is dropped, not kept for later.
    if (SessionWindow* active = GetActiveWindow())
        active->ShowHudMessage(fmt::format("Maximum Bandwidth: {}", FormatBandwidth(bitsPerSecond)));
}

// The limit goes to the running session first, then into the record for later sessions, and is
// shown last. The last two steps happen whether or not anything could be sent.
void RDController::SetMaxBandwidth(int bitsPerSecond) {
    const std::shared_ptr<ServerContact> contact = GetContact();
    if (contact->GetInt(record_keys::kProtocolTypeCode) == kCorranProtocol) {
        session_->EnsureProtocolInitialized();
        // The cast gives null both for a missing protocol and for one of another type, so either
        // case skips the sending.
        if (auto* corran = dynamic_cast<RTCProtocol*>(session_->protocol())) corran->SendConnectionControl(bitsPerSecond);
    }
    contact->SetInt(record_keys::kMaxTargetBitrateBPS, bitsPerSecond);
    contact->SaveRequested();
    ShowBandwidthHud(bitsPerSecond);
}

// The flag belongs to the controller, so the check mark changes in all its windows, while the
// message appears only in the window that was toggled.
void RDController::ShowShortcutsHud(SessionWindow* window, bool enabled) {
    sendWindowsShortcuts_ = enabled;
    UpdateShortcutsChecks();
    window->ShowHudMessage(enabled ? "Windows Shortcuts Enabled" : "Windows Shortcuts Disabled");
}

void RDController::UpdateShortcutsChecks() {
    for (SessionWindow* window : windows_) window->SetWindowsShortcutsChecked(sendWindowsShortcuts_);
}

int32_t RDController::SendShortcutsMode() const {
    return session_->GetInputProfile().key_shortcuts().send_system_shortcuts();
}

// With two or more monitors the text names the display, such as "Lab - Display 1" in full screen;
// with fewer it is the computer's name alone.
void RDController::ShowDisplayHud(SessionWindow* window) {
    const std::string text = HasMultipleMonitors() ? GetWindowDisplayTitle(window) : GetComputerDisplayName();
    if (window->IsFullScreen()) {
        window->ShowHudMessage(text);
    } else {
        window->HideHudMessage(text);
    }
}

// Unlike ShowDisplayHud this shows nothing for a single monitor and leaves a window outside full
// screen untouched.
void RDController::ShowActiveDisplayHud() {
    SessionWindow* active = GetActiveWindow();
    if (!active || !HasMultipleMonitors() || !active->IsFullScreen()) return;
    active->ShowHudMessage(GetDisplayTitleWithName(GetWindowMonitorID(active)));
}

// Compares pointers without dereferencing them, so a posted task may ask about a window that has
// since closed.
bool RDController::HasWindow(const SessionWindow* window) const {
    return std::find(windows_.begin(), windows_.end(), window) != windows_.end();
}

void RDController::OnWindowActivated(SessionWindow* window) {
    // Posted: the window may have closed since.
    if (!HasWindow(window)) return;
    clipboard_.OnLocalClipboardChanged();
    // The time is read when the task runs, so the 0.1 s delay counts too. A window activated 0.2 s
    // after the last deactivation is judged at 0.3 s and shows nothing; one activated after 2 s is
    // judged at 2.1 s and shows its display. The window is looked up again because it may close
    // during the delay, and a clock set back shows nothing.
    runner_.RunAsync(
        [this, window] {
            const TimeVal now = clock_();
            if (HasWindow(window) && now >= lastDeactivation_ && now > lastDeactivation_ + kQuickSwitch)
                ShowDisplayHud(window);
        },
        kActivationSettle);
    // Before the first picture the activation only reaches the clipboard and the display message;
    // the keyboard state is left alone.
    if (!firstFrameReceived_) return;
    const LocalKeyboard keyboard = localKeyboard_();
    KeyMapper& mapper = *session_->GetSessionControl()->keyMapper;
    mapper.OnGroupModifiersChanged(keyboard.groupModifiers);
    // The first argument names Caps Lock in both cases, so "off" is reported to the host as well
    // as "on".
    session_->SendKeyboardLockState(kCapsLock, keyboard.capsLockOn ? 1 : 0);
    mapper.OnWindowFocusChanged(true);
}

void RDController::OnWindowDeactivated() {
    // Noted before the early return, since OnWindowActivated needs the time also when the focus
    // only moves to another window of the session.
    lastDeactivation_ = clock_();
    // If another window of the session is active by now, the key mapper keeps its focus.
    if (!firstFrameReceived_ || GetActiveWindow()) return;
    session_->GetSessionControl()->keyMapper->OnWindowFocusChanged(false);
}

// Turns the button into flags and the global position into one on the remote picture, then sends
// both with the pen data. Nothing is sent before the first picture.
void RDController::OnMouseEvent(SessionWindow* window, const QPointF& global, Qt::MouseButton button,
                                SessionWindow::MouseState state, const RDDirectionalInfo& pen) {
    if (!firstFrameReceived_) {
        VOPA_LOG_DEBUG(mouseLog_, "Bitmap buffer not ready. Can't process mouse buttons.");
        return;
    }
    uint16_t flags = 0;
    switch (button) {
        case Qt::NoButton:
            VOPA_LOG_DEBUG(mouseLog_, "Mouse moved");
            break;
        case Qt::LeftButton:
            VOPA_LOG_DEBUG(mouseLog_, "Left click");
            flags = kLeftButton;
            break;
        case Qt::RightButton:
            VOPA_LOG_DEBUG(mouseLog_, "Right click");
            flags = kRightButton;
            break;
        case Qt::MiddleButton:
            VOPA_LOG_DEBUG(mouseLog_, "Middle click");
            flags = kMiddleButton;
            break;
        // Other buttons leave the flags at 0, so only their position reaches the session, as with
        // a move.
        default:
            break;
    }
    // The pressed or released bit is added only to a known button, so it never goes out alone.
    if (flags != 0 && state == SessionWindow::MouseState::kPressed) {
        VOPA_LOG_DEBUG(mouseLog_, "Button Pressed");
        flags |= kPressed;
    } else if (flags != 0 && state == SessionWindow::MouseState::kReleased) {
        flags |= kReleased;
    }
    QPointF remote = window->MapToRemote(global);
    // A drag released over another window of the session lands on its picture.
    const QPoint rounded = global.toPoint();
    // The window that sent the event keeps it while the rounded point is inside its frame.
    // Otherwise the first other window in the list whose frame holds the point maps it, and if
    // there is none the sender's mapping stands.
    if (!window->FrameGeometry().contains(rounded)) {
        for (SessionWindow* other : windows_) {
            if (other != window && other->FrameGeometry().contains(rounded)) {
                remote = other->MapToRemote(QPointF(rounded));
                break;
            }
        }
    }
    VOPA_LOG_TRACE(mouseLog_, "Mouse position global converted to frame buffer ({}, {})", remote.x(), remote.y());
    const double point[2] = {remote.x(), remote.y()};
    session_->SendMouseEvent(point, flags, pen);
}

}  // namespace vopa
