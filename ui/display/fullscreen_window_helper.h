#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

#include "ui/display/fullscreen_dwell_rule.h"

class QAction;
class QMenuBar;
class QWidget;

namespace vopa {

class HeadUpMenu;
class LogComponent;

// Switches a display window between full screen (menu bar hidden) and
// normal, and in full screen slides the head-up menu in while the pointer
// rests at the top edge. GUI thread only.
class FullscreenWindowHelper : public QObject {
    Q_OBJECT

public:
    FullscreenWindowHelper(const std::shared_ptr<LogComponent>& windowLog, QObject* parent, QWidget* window,
                           QMenuBar* menuBar, QAction* fullscreenAction, HeadUpMenu* headUpMenu);
    ~FullscreenWindowHelper() override;

    void ToggleFullscreen();
    bool fullscreen() const { return fullscreen_; }
    // The pointer moved or a button changed over the picture.
    void OnMouseActivity(Qt::MouseButtons held);

public Q_SLOTS:
    void CheckCursorPosition();

private:
    FullscreenDwellRule::Pointer PointerNow(Qt::MouseButtons held) const;
    FullscreenDwellRule::Menu MenuNow() const;
    void Apply(FullscreenDwellRule::Action action);

    const std::shared_ptr<LogComponent> log_;
    QWidget* const window_;
    QMenuBar* const menuBar_;
    QAction* const fullscreenAction_;
    HeadUpMenu* const headUpMenu_;
    bool fullscreen_ = false;
    FullscreenDwellRule dwell_;
    QTimer dwellTimer_;
};

}  // namespace vopa
