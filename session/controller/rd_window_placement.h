/*
 * Declares the adapter through which placement code reads a display window's geometry and moves
 * it, forwarding to the window it was given.
 */
#pragma once

#include "session/controller/placed_window.h"

namespace vopa {

class RDWindowQt;

// The placement side of a display window.
class RDWindowPlacement : public PlacedWindow {
public:
    explicit RDWindowPlacement(RDWindowQt* window) : window_(window) {}

    std::string MonitorId() const override;
    bool IsFullScreen() const override;
    QRect ClientGeometry() const override;
    QRect MenuBarGeometry() const override;
    int ScreenNumber() const override;
    void MoveAndSize(const QRect& target, bool fullScreen) override;
    void FitRemoteSize(const QSize& remoteSize, int screenNumber) override;
    void LeaveFullScreen() override;

private:
    // Borrowed and never deleted here, so the window must outlive this object.
    RDWindowQt* const window_;
};

}  // namespace vopa
