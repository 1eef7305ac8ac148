#pragma once

#include <QObject>

#include <memory>

class QAction;
class QMenuBar;
class QWidget;

namespace vopa {

class HeadUpMenu;
class LogComponent;

// Switches a display window between full screen (menu bar hidden) and
// normal. GUI thread only.
class FullscreenWindowHelper : public QObject {
    Q_OBJECT

public:
    FullscreenWindowHelper(const std::shared_ptr<LogComponent>& windowLog, QObject* parent, QWidget* window,
                           QMenuBar* menuBar, QAction* fullscreenAction, HeadUpMenu* headUpMenu);
    ~FullscreenWindowHelper() override;

    void ToggleFullscreen();
    bool fullscreen() const { return fullscreen_; }

private:
    const std::shared_ptr<LogComponent> log_;
    QWidget* const window_;
    QMenuBar* const menuBar_;
    QAction* const fullscreenAction_;
    HeadUpMenu* const headUpMenu_;
    bool fullscreen_ = false;
};

}  // namespace vopa
