/*
 * Keeps one notice, one single-shot timer and a translucent child panel in step. ShowMessage,
 * HideMessage and ToggleVisibility first change the notice, then Apply shows or hides the panel by
 * what notice_.visible() says, and showEvent places it each time it appears. The notice judges its
 * age by its own clock; the timer only brings about the moment at which the panel has to go.
 */
#include "ui/display/head_up_display.h"

#include <cmath>

#include "base/logging/log.h"
#include "base/logging/log_component.h"
#include "base/logging/logger.h"
#include "ui/display/ui_head_up_display.h"

namespace vopa {

HeadUpDisplay::HeadUpDisplay(QWidget* parent, TimedTaskQueue::Clock clock)
    : QWidget(parent),
      ui_(std::make_unique<Ui::HeadUpDisplay>()),
      log_(Logger::Instance()->GetComponent("hud")),
      notice_(std::move(clock)) {
    ui_->setupUi(this);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // None of these flags includes Qt::Window, so a panel with a parent stays a child widget and
    // is positioned in the parent's coordinates.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                   Qt::WindowDoesNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    hideTimer_.setSingleShot(true);
    hideTimer_.setTimerType(Qt::PreciseTimer);
    connect(&hideTimer_, &QTimer::timeout, this, [this] {
        // An empty text ends the notice whatever it says, so the panel goes even if the timer
        // fires slightly before the notice's clock reaches its deadline.
        notice_.Hide(QString());
        Apply();
    });
    if (parent) {
        // Connected by name and checked only at run time: renaming the signal in the window's
        // class still compiles but breaks this link.
        connect(parent, SIGNAL(WindowActiveStateChanged(bool)), this, SLOT(ToggleVisibility(bool)));
    }
    hide();
}

HeadUpDisplay::~HeadUpDisplay() = default;

void HeadUpDisplay::ShowMessage(const QString& text) {
    ui_->message->setText(text);
    notice_.Show(text);
    // Shown again, so that the show event places it for the new text.
    hide();
    Apply();
    // Restarts a running timer, so a second message gets its full time.
    hideTimer_.start(HeadUpNotice::kLifetimeMilliseconds);
    VOPA_LOG_TRACE(log_, "Got HUD message: {}", text.toStdString());
}

void HeadUpDisplay::HideMessage(const QString& text) {
    VOPA_LOG_TRACE(log_, "Hide HUD for message: {} Current is {}", text.toStdString(),
                   ui_->message->text().toStdString());
    notice_.Hide(text);
    // Another text leaves the live notice alone, and then its timer has to run on.
    if (notice_.live()) return;
    VOPA_LOG_TRACE(log_, "Hide HUD for message {}", text.toStdString());
    hideTimer_.stop();
    Apply();
}

void HeadUpDisplay::ToggleVisibility(bool isActive) {
    VOPA_LOG_TRACE(log_, "Timer: id {} remainingTime {} isActive {}", hideTimer_.timerId(), hideTimer_.remainingTime(),
                   hideTimer_.isActive());
    notice_.SetWindowActive(isActive);
    if (notice_.visible()) {
        VOPA_LOG_TRACE(log_, "Show HUD: {}", ui_->message->text().toStdString());
    } else {
        VOPA_LOG_TRACE(log_, "Hide HUD: {}", ui_->message->text().toStdString());
    }
    Apply();
}

void HeadUpDisplay::Apply() {
    if (notice_.visible()) {
        show();
        raise();
    } else {
        hide();
    }
}

void HeadUpDisplay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const QWidget* const window = parentWidget();
    if (!window) return;
    VOPA_LOG_TRACE(log_, "Show Event with parent size: w{} h{}", window->width(), window->height());
    // Centres the panel across the parent and on a fifth of its height. With a parent of 800 x 600
    // and a panel of 301 x 61, x is 400 - 151 = 249 and y is 120 - 31 = 89.
    move(window->width() / 2 - static_cast<int>(std::lround(width() / 2.0)),
         window->height() / 5 - static_cast<int>(std::lround(height() / 2.0)));
}

}  // namespace vopa
