/*
 * Joins a display window to the interface the session controller works with, in both directions.
 * Events go outwards: the constructor connects the window's signals to lambdas that raise the
 * signal of the same name on this object. Commands and questions go inwards as short forwards to
 * the window, its renderer, its head-up display or its full-screen helper. Nothing is cached here,
 * so an answer is the window's own at the time of the call.
 */
#include "session/controller/display_session_window.h"

#include <QLabel>

#include "ui/display/fullscreen_window_helper.h"
#include "ui/display/head_up_display.h"
#include "ui/display/rd_window_qt.h"
#include "ui/display/render/bitmap_renderer.h"

namespace vopa {

// The window becomes the QObject parent and deletes this object from a base-class destructor. By
// then its RDWindowQt part is gone, so a destructor added here must not use window_.
DisplaySessionWindow::DisplaySessionWindow(RDWindowQt* window) : QObject(window), window_(window) {
    window_->WindowClosed.connect([this] { WindowClosed(); });
    window_->DisplaySelected.connect([this](const std::string& id) { DisplaySelected(id); });
    window_->FullscreenChanged.connect([this](bool fullscreen) { FullscreenChanged(fullscreen); });
    window_->CycleDisplaysRequested.connect([this] { CycleDisplaysRequested(); });
    window_->GeometryChanged.connect([this] { GeometryChanged(); });
    window_->DisconnectRequested.connect([this] { DisconnectRequested(); });
    window_->MouseEvent.connect(
        [this](const QPointF& global, Qt::MouseButton button, RDWindowQt::MouseState state, const RDDirectionalInfo& pen) {
            // The window and the interface have separate MouseState enums. The cast goes by
            // number, so both must keep the same values for the same states.
            MouseEvent(global, button, static_cast<MouseState>(state), pen);
        });
    window_->WindowsShortcutsToggled.connect([this](bool enabled) { WindowsShortcutsToggled(enabled); });
    window_->SessionMenuItemTriggered.connect([this](const ui::MenuItem* item) { SessionMenuItemTriggered(item); });
    window_->WindowActivated.connect([this] { WindowActivated(); });
    window_->WindowDeactivated.connect([this] { WindowDeactivated(); });
    window_->BandwidthSelected.connect([this](int bitsPerSecond) { BandwidthSelected(bitsPerSecond); });
}

// Sends a close event, which the window may refuse. Freeing the window is the separate step of
// DeleteLater().
void DisplaySessionWindow::CloseWindow() { window_->close(); }

// Deletion waits for the event loop, so this may be called from a handler of one of the window's
// own signals. This object goes with the window.
void DisplaySessionWindow::DeleteLater() { window_->deleteLater(); }

void DisplaySessionWindow::SetStatusBarText(const std::string& text) { window_->SetStatusBarText(text); }

void DisplaySessionWindow::HideStatusBar() { window_->statusLabel()->hide(); }

void DisplaySessionWindow::Show() { window_->show(); }

void DisplaySessionWindow::Activate() {
    // Raising and activating do not restore a minimized window. showNormal() would also end a
    // maximized or full-screen state, hence the condition.
    if (window_->isMinimized()) window_->showNormal();
    window_->raise();
    window_->activateWindow();
}

bool DisplaySessionWindow::IsActive() const { return window_->isActiveWindow(); }

bool DisplaySessionWindow::IsFullScreen() const { return window_->fullscreenHelper()->fullscreen(); }

void DisplaySessionWindow::SetTitle(const std::string& title) {
    window_->setWindowTitle(QString::fromStdString(title));
}

void DisplaySessionWindow::SetStylusEnabled(bool enabled) { window_->stylusEnabled = enabled; }

void DisplaySessionWindow::UpdateMenus() { window_->UpdateMenus(); }

std::string DisplaySessionWindow::MonitorId() const { return window_->monitorId; }

void DisplaySessionWindow::SetMonitorID(const std::string& id) { window_->SetMonitorID(id); }

QRectF DisplaySessionWindow::SourceRect() const { return window_->sourceRect; }

bool DisplaySessionWindow::ShowsPicture() const { return window_->bitmapReady; }

void DisplaySessionWindow::ShowPictureOf(const QRectF& source) { window_->ShowPictureOf(source); }

void DisplaySessionWindow::DrawFrame(const BitmapBuffer& frame, const QRectF& source) {
    window_->renderer->SetBitmap(frame, source);
}

QPointF DisplaySessionWindow::MapToRemote(const QPointF& global) const { return window_->renderer->MapToRemote(global); }

// Includes the window manager's frame and title bar, unlike ClientGeometry(), so the two are not
// interchangeable.
QRect DisplaySessionWindow::FrameGeometry() const { return window_->frameGeometry(); }

void DisplaySessionWindow::ShowHudMessage(const std::string& text) {
    window_->headUpDisplay()->ShowMessage(QString::fromStdString(text));
}

// There is no handle for a message; its text names the one to hide, so pass the same text as to
// ShowHudMessage().
void DisplaySessionWindow::HideHudMessage(const std::string& text) {
    window_->headUpDisplay()->HideMessage(QString::fromStdString(text));
}

void DisplaySessionWindow::SetWindowsShortcutsChecked(bool checked) { window_->SetWindowsShortcuts(checked); }

}  // namespace vopa
