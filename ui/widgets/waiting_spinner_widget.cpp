/*
 * A timer drives the animation: each timeout advances the brightest line and requests a repaint,
 * and the paint handler derives every line's opacity from its distance behind that line. Geometry
 * and speed are computed from the ring's settings, so the setters that change the radius or line
 * count recompute them at once. Starting and stopping keep visibility, the timer and, optionally,
 * the parent's enabled state in step.
 */
#include "ui/widgets/waiting_spinner_widget.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vopa {

WaitingSpinnerWidget::WaitingSpinnerWidget(QWidget* parent, bool disableParentWhileSpinning)
    : QWidget(parent), disableParentWhileSpinning_(disableParentWhileSpinning) {
    connect(&timer_, &QTimer::timeout, this, &WaitingSpinnerWidget::rotate);
    FixSize();
    UpdateStepInterval();
    // An explicit hide keeps the spinner from appearing when its parent is shown; only start()
    // reveals it.
    hide();
}

void WaitingSpinnerWidget::SetLineColor(const QColor& color) { color_ = color; }

void WaitingSpinnerWidget::SetInnerRadius(int radius) {
    innerRadius_ = radius;
    FixSize();
}

void WaitingSpinnerWidget::SetLineCount(int lines) {
    lineCount_ = lines;
    currentLine_ = 0;
    UpdateStepInterval();
}

QColor WaitingSpinnerWidget::LineColor(int distance) const {
    QColor color = color_;
    if (distance == 0) return color;
    const double minimumAlpha = minimumTrailOpacity_ / 100.0;
    // Rounding up gives a partly covered line a fade step: 20 lines at 80 percent give 19 * 0.8 =
    // 15.2, so 16 lines fade.
    const int fadingLines = static_cast<int>(std::ceil((lineCount_ - 1) * trailFadePercentage_ / 100.0));
    if (distance > fadingLines) {
        color.setAlphaF(minimumAlpha);
        return color;
    }
    const double alpha = color.alphaF();
    // The extra 1 in the divisor keeps the last fading line one step above the minimum.
    const double step = (alpha - minimumAlpha) / (fadingLines + 1);
    color.setAlphaF(std::clamp(alpha - distance * step, 0.0, 1.0));
    return color;
}

void WaitingSpinnerWidget::start() {
    CentreOnParent();
    spinning_ = true;
    show();
    if (parentWidget() && disableParentWhileSpinning_) parentWidget()->setEnabled(false);
    // A repeated start() finds the timer running and keeps the current position.
    if (!timer_.isActive()) {
        timer_.start();
        currentLine_ = 0;
    }
}

void WaitingSpinnerWidget::stop() {
    spinning_ = false;
    hide();
    if (parentWidget() && disableParentWhileSpinning_) parentWidget()->setEnabled(true);
    if (timer_.isActive()) {
        timer_.stop();
        currentLine_ = 0;
    }
}

void WaitingSpinnerWidget::rotate() {
    if (++currentLine_ >= lineCount_) currentLine_ = 0;
    update();
}

void WaitingSpinnerWidget::paintEvent(QPaintEvent*) {
    CentreOnParent();
    QPainter painter(this);
    painter.fillRect(rect(), Qt::transparent);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (currentLine_ >= lineCount_) currentLine_ = 0;
    painter.setPen(Qt::NoPen);
    const int centre = innerRadius_ + lineLength_;
    for (int i = 0; i < lineCount_; ++i) {
        painter.save();
        painter.translate(centre, centre);
        painter.rotate(i * 360.0 / lineCount_);
        painter.translate(innerRadius_, 0);
        int distance = currentLine_ - i;
        // Wraps lines ahead of the brightest one: with 20 lines, current 2 and i = 5, -3 becomes
        // 17.
        if (distance < 0) distance += lineCount_;
        painter.setBrush(LineColor(distance));
        painter.drawRoundedRect(QRect(0, lineWidth_ / -2, lineLength_, lineWidth_), roundness_, roundness_,
                                Qt::RelativeSize);
        painter.restore();
    }
}

void WaitingSpinnerWidget::FixSize() {
    const int side = 2 * (innerRadius_ + lineLength_);
    setFixedSize(side, side);
}

void WaitingSpinnerWidget::UpdateStepInterval() {
    // The cast drops the fraction, so 20 lines give 31 ms, from about 31.8.
    timer_.setInterval(static_cast<int>(1000 / (lineCount_ * revolutionsPerSecond_)));
}

void WaitingSpinnerWidget::CentreOnParent() {
    // Without a parent there is nothing to centre on, so the position stays as it is.
    if (!parentWidget()) return;
    move(parentWidget()->width() / 2 - width() / 2, parentWidget()->height() / 2 - height() / 2);
}

}  // namespace vopa
