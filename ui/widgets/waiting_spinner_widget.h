#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace vopa {

// A busy indicator: a ring of lines whose brightest line steps round, the
// lines behind it fading. It always sits in the middle of its parent.
class WaitingSpinnerWidget : public QWidget {
    Q_OBJECT

public:
    // With `disableParentWhileSpinning`, the parent takes no input while the
    // spinner turns.
    WaitingSpinnerWidget(QWidget* parent, bool disableParentWhileSpinning);

    void SetLineColor(const QColor& color);
    // Also resizes the widget to fit the ring.
    void SetInnerRadius(int radius);
    // Also restarts the steps at the first line and retimes them.
    void SetLineCount(int lines);

    int lineCount() const { return lineCount_; }
    int currentLine() const { return currentLine_; }
    bool isSpinning() const { return spinning_; }
    int stepInterval() const { return timer_.interval(); }

    // The colour of the line `distance` steps behind the brightest one.
    QColor LineColor(int distance) const;

public Q_SLOTS:
    void start();
    void stop();
    void rotate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FixSize();
    void UpdateStepInterval();
    void CentreOnParent();

    QColor color_ = Qt::black;
    double roundness_ = 100.0;
    double minimumTrailOpacity_ = 3.141592653589793;  // percent
    double trailFadePercentage_ = 80.0;
    double revolutionsPerSecond_ = 1.5707963267948966;
    int lineCount_ = 20;
    int lineLength_ = 10;
    int lineWidth_ = 2;
    int innerRadius_ = 10;

    int currentLine_ = 0;
    bool spinning_ = false;
    const bool disableParentWhileSpinning_;
    QTimer timer_;
};

}  // namespace vopa
