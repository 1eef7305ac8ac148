#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>

#include <string>

#include "base/signals/signal.h"
#include "media/bitmap_buffer.h"
#include "protocol/rd_directional_info.h"
#include "session/controller/placed_window.h"

namespace vopa {

namespace ui {
class MenuItem;
}

// A window of a session as its controller drives it; the display window
// stands behind it in the application, a fake in the controller's tests.
class SessionWindow : public PlacedWindow {
public:
    enum class MouseState { kMoved = 0, kPressed = 1, kReleased = 2 };

    virtual ~SessionWindow() = default;

    // Closes the window, which then reports WindowClosed.
    virtual void CloseWindow() = 0;
    // Releases the window once the current event is done.
    virtual void DeleteLater() = 0;
    virtual void SetStatusBarText(const std::string& text) = 0;
    virtual void HideStatusBar() = 0;

    virtual void Show() = 0;
    // Restores a minimised window, raises and activates it.
    virtual void Activate() = 0;
    virtual bool IsActive() const = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // Whether a pen is passed on as a pen.
    virtual void SetStylusEnabled(bool enabled) = 0;
    // Brings the menus in line with the record and the session.
    virtual void UpdateMenus() = 0;

    // Also fits the picture to the window while connected, and updates the menus.
    virtual void SetMonitorID(const std::string& id) = 0;

    // The frame region the window shows (remote pixels), and whether it has
    // shown a frame since the session last connected.
    virtual QRectF SourceRect() const = 0;
    virtual bool ShowsPicture() const = 0;
    // Lays the window out for pictures of `source`, which replace the
    // waiting spinner and the status overlay.
    virtual void ShowPictureOf(const QRectF& source) = 0;
    // `source` of `frame` is drawn from the next paint on.
    virtual void DrawFrame(const BitmapBuffer& frame, const QRectF& source) = 0;
    // A global screen point to remote frame pixels, through the window's picture.
    virtual QPointF MapToRemote(const QPointF& global) const = 0;
    // The window with its frame, in global screen coordinates.
    virtual QRect FrameGeometry() const = 0;

    // The head-up display over the picture shows `text`, or hides it when it
    // is the text showing.
    virtual void ShowHudMessage(const std::string& text) = 0;
    virtual void HideHudMessage(const std::string& text) = 0;
    virtual void SetWindowsShortcutsChecked(bool checked) = 0;

    signals::signal<void()> WindowClosed;
    // A display chosen in the window's menus: a monitor id, "all" for every one.
    signals::signal<void(std::string monitorId)> DisplaySelected;
    signals::signal<void(bool fullscreen)> FullscreenChanged;
    signals::signal<void()> CycleDisplaysRequested;
    // Moved or resized.
    signals::signal<void()> GeometryChanged;
    signals::signal<void()> DisconnectRequested;
    // `global` in screen coordinates; `button` Qt::NoButton for a move.
    signals::signal<void(QPointF global, Qt::MouseButton button, MouseState state, RDDirectionalInfo pen)> MouseEvent;
    signals::signal<void(bool enabled)> WindowsShortcutsToggled;
    // An entry of the session's menu model chosen.
    signals::signal<void(const ui::MenuItem* item)> SessionMenuItemTriggered;
    // It became the active window, or stopped being it.
    signals::signal<void()> WindowActivated;
    signals::signal<void()> WindowDeactivated;
    signals::signal<void(int bitsPerSecond)> BandwidthSelected;
};

}  // namespace vopa
