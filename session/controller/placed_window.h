#pragma once

#include <QRect>
#include <QSize>

#include <string>

namespace vopa {

// A session window as its placement is stored and restored: the display
// window stands behind it in the application, a fake in tests.
class PlacedWindow {
public:
    virtual ~PlacedWindow() = default;

    // The remote monitor the window shows; empty in the one window of all displays.
    virtual std::string MonitorId() const = 0;
    virtual bool IsFullScreen() const = 0;
    // The client area in global coordinates, menu bar included.
    virtual QRect ClientGeometry() const = 0;
    // The menu bar in the window's coordinates.
    virtual QRect MenuBarGeometry() const = 0;
    // The number of the local screen that holds the window; -1 for none.
    virtual int ScreenNumber() const = 0;

    // Moves the client area to `target`, then full screen when asked.
    virtual void MoveAndSize(const QRect& target, bool fullScreen) = 0;
    // Sizes the window for a remote monitor of `remoteSize` on local screen
    // `screenNumber` (-1: its own).
    virtual void FitRemoteSize(const QSize& remoteSize, int screenNumber) = 0;
    virtual void LeaveFullScreen() = 0;
};

}  // namespace vopa
