#include "ui/display/fullscreen_window_helper.h"

#include <QAction>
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
      headUpMenu_(headUpMenu) {}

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
        headUpMenu_->hide();
        fullscreenAction_->setChecked(false);
        VOPA_LOG_DEBUG(log_, "Exit restore window to normal");
    }
    // The window keeps typed text coming through the input method either way.
    window_->setAttribute(Qt::WA_InputMethodEnabled);
}

}  // namespace vopa
