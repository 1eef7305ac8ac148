/*
 * Switches a window in and out of full screen and slides its head-up menu by the pointer's
 * position. Mouse activity goes to dwell_, which decides; this class supplies the current pointer
 * and menu state, carries out the action and runs one timer for the end of the rest. The rule does
 * nothing unless fullscreen_ is set, so ToggleFullscreen also turns sliding on and off.
 */
#include "ui/display/fullscreen_window_helper.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenuBar>
#include <QWidget>

#include "base/logging/log.h"
#include "base/logging/log_component.h"
#include "ui/display/head_up_menu.h"

namespace vopa {

FullscreenWindowHelper::FullscreenWindowHelper(const std::shared_ptr<LogComponent>& windowLog, QObject* parent,
                                               QWidget* window, QMenuBar* menuBar, QAction* fullscreenAction,
                                               HeadUpMenu* headUpMenu)
    : QObject(parent),
      log_(windowLog->CreateChild("fshelper")),
      window_(window),
      menuBar_(menuBar),
      fullscreenAction_(fullscreenAction),
      headUpMenu_(headUpMenu) {
    // One timeout per rest: after it fires, only new mouse activity starts the timer again.
    dwellTimer_.setSingleShot(true);
    connect(&dwellTimer_, &QTimer::timeout, this, &FullscreenWindowHelper::CheckCursorPosition);
}

FullscreenWindowHelper::~FullscreenWindowHelper() = default;

void FullscreenWindowHelper::ToggleFullscreen() {
    if (!fullscreen_) {
        VOPA_LOG_DEBUG(log_, "Set window fullscreen");
        fullscreen_ = true;
        menuBar_->hide();
        fullscreenAction_->setChecked(true);
        window_->showFullScreen();
    } else {
        VOPA_LOG_DEBUG(log_, "Restore window to normal");
        fullscreen_ = false;
        if (menuBar_->isHidden()) {
            VOPA_LOG_DEBUG(log_, "Menubar is hidden show it");
            menuBar_->show();
        }
        window_->showNormal();
        // Outside full screen the rule never slides the menu out, so it has to be hidden here.
        headUpMenu_->hide();
        fullscreenAction_->setChecked(false);
        VOPA_LOG_DEBUG(log_, "Exit restore window to normal");
    }
    // The window keeps typed text coming through the input method either way.
    window_->setAttribute(Qt::WA_InputMethodEnabled);
}

}  // namespace vopa

namespace vopa {

void FullscreenWindowHelper::OnMouseActivity(Qt::MouseButtons held) {
    if (held & Qt::LeftButton) VOPA_LOG_DEBUG(log_, "Mouse button pressed. Pass.");
    const TimeVal now = TimeVal::Now();
    Apply(dwell_.OnActivity(now, PointerNow(held), MenuNow(), fullscreen_));
    // Read after OnActivity, which may have started, kept or dropped the rest.
    if (const auto ends = dwell_.RestEnds()) {
        // Rounded up to whole milliseconds so as not to wake before the end: 499001 microseconds
        // become 500 ms. Starting a running timer replaces its timeout, so small movements keep
        // aiming at the same end.
        dwellTimer_.start(static_cast<int>((TimeVal::Until(*ends, now).TotalMicroseconds() + 999) / 1000));
    } else {
        dwellTimer_.stop();
    }
}

void FullscreenWindowHelper::CheckCursorPosition() {
    VOPA_LOG_DEBUG(log_, "Timeout timer");
    dwellTimer_.stop();
    // The planned end is passed as the current time, so a timer that fires slightly early still
    // counts as a finished rest.
    const auto ends = dwell_.RestEnds();
    // The rest is over: the timer was set for its end.
    Apply(dwell_.OnRestTimer(ends ? *ends : TimeVal::Now(), PointerNow(QApplication::mouseButtons()), MenuNow(),
                             fullscreen_));
}

FullscreenDwellRule::Pointer FullscreenWindowHelper::PointerNow(Qt::MouseButtons held) const {
    // The global position measures movement, and its y mapped into the window tells how near the
    // top edge it is.
    const QPoint global = QCursor::pos();
    return {global, window_->mapFromGlobal(global).y(), (held & Qt::LeftButton) != 0};
}

FullscreenDwellRule::Menu FullscreenWindowHelper::MenuNow() const {
    return {headUpMenu_->isVisible(), headUpMenu_->sliding(), headUpMenu_->geometry().bottom()};
}

void FullscreenWindowHelper::Apply(FullscreenDwellRule::Action action) {
    switch (action) {
        case FullscreenDwellRule::Action::kSlideIn:
            VOPA_LOG_DEBUG(log_, "Should show menu");
            headUpMenu_->SlideIn();
            break;
        case FullscreenDwellRule::Action::kSlideOut:
            VOPA_LOG_DEBUG(log_, "Should hide menu");
            headUpMenu_->SlideOut();
            break;
        case FullscreenDwellRule::Action::kNothing:
            break;
    }
}

}  // namespace vopa
