#pragma once

#include <QString>

#include "base/task/timed_task_queue.h"
#include "base/time/time_val.h"

namespace vopa {

// The state of the head-up display's one notice: live for 1.5 s after it was
// given, out of sight while its window is inactive. GUI thread only.
class HeadUpNotice {
public:
    static constexpr int kLifetimeMilliseconds = 1500;

    explicit HeadUpNotice(TimedTaskQueue::Clock clock = &TimeVal::Now) : clock_(std::move(clock)) {}

    // Replaces the text and starts the notice's time again.
    void Show(const QString& text);
    // An empty text or the shown one ends the notice; another text leaves it.
    void Hide(const QString& text);
    // Deactivation hides a live notice, activation shows it again.
    void SetWindowActive(bool active);

    bool live() const;
    bool visible() const { return live() && !outOfSight_; }
    const QString& text() const { return text_; }

private:
    TimedTaskQueue::Clock clock_;
    QString text_;
    bool shown_ = false;
    bool outOfSight_ = false;
    TimeVal until_;
};

}  // namespace vopa
