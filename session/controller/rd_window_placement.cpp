/*
 * Adapts a Qt display window to the PlacedWindow interface, so that layout code can read and
 * change a window's position without knowing its class. Nothing is cached: every call asks the
 * window for its present state.
 */
#include "session/controller/rd_window_placement.h"

#include <QGuiApplication>
#include <QMenuBar>

#include "session/controller/local_screens.h"
#include "ui/display/fullscreen_window_helper.h"
#include "ui/display/rd_window_qt.h"

namespace vopa {

std::string RDWindowPlacement::MonitorId() const { return window_->monitorId; }

bool RDWindowPlacement::IsFullScreen() const { return window_->fullscreenHelper()->fullscreen(); }

QRect RDWindowPlacement::ClientGeometry() const { return window_->geometry(); }

QRect RDWindowPlacement::MenuBarGeometry() const { return window_->menuBar()->geometry(); }

int RDWindowPlacement::ScreenNumber() const { return LocalScreenNumber(window_->screen()); }

void RDWindowPlacement::MoveAndSize(const QRect& target, bool fullScreen) {
    window_->MoveAndSizeWindow(target, fullScreen);
}

void RDWindowPlacement::FitRemoteSize(const QSize& remoteSize, int screenNumber) {
    // QList::value yields a null screen for a number outside the list, where at() would be an
    // error.
    window_->GetInitialGeometry(remoteSize, QGuiApplication::screens().value(screenNumber));
}

void RDWindowPlacement::LeaveFullScreen() {
    // The helper offers a toggle, so without this check a normal window would enter full screen.
    if (window_->fullscreenHelper()->fullscreen()) window_->fullscreenHelper()->ToggleFullscreen();
}

}  // namespace vopa
