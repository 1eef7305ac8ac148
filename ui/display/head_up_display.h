#pragma once

#include <QTimer>
#include <QWidget>

#include <memory>

#include "ui/display/head_up_notice.h"

namespace Ui {
class HeadUpDisplay;
}

namespace vopa {

class LogComponent;

// One short notice in large white text on a half-transparent panel over the
// picture, which it never takes focus or clicks from. A child of the window,
// whose activation it follows.
class HeadUpDisplay : public QWidget {
    Q_OBJECT

public:
    // `parent` is the display window; `clock` times the notices.
    explicit HeadUpDisplay(QWidget* parent, TimedTaskQueue::Clock clock = &TimeVal::Now);
    ~HeadUpDisplay() override;

    void ShowMessage(const QString& text);
    void HideMessage(const QString& text);
    const HeadUpNotice& notice() const { return notice_; }

public Q_SLOTS:
    void ToggleVisibility(bool isActive);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Shows or hides the panel as the notice says.
    void Apply();

    const std::unique_ptr<Ui::HeadUpDisplay> ui_;
    const std::shared_ptr<LogComponent> log_;
    HeadUpNotice notice_;
    QTimer hideTimer_;
};

}  // namespace vopa
