#pragma once

#include <QObject>
#include <QTimer>

#include "base/task/queued_thread_runner.h"

class QEvent;

namespace vopa {

// The runner of a thread that runs a Qt event loop, the GUI thread above all.
// Each thread has at most one, made on first demand. A posted event wakes the
// thread for new tasks; one single-shot timer stays armed for the earliest
// delayed task, so nothing polls.
class ThreadRunnerQt : public QObject, public QueuedThreadRunner {
    Q_OBJECT

public:
    // The calling thread's runner. It lives until the thread ends and takes
    // its pending tasks with it, unrun.
    static ThreadRunnerQt& Current();

    // Asking from a thread without a runner gives that thread one.
    bool IsCurrentThread() const override;

    // Every event delivered to the runner is a wake-up.
    bool event(QEvent* event) override;

public Q_SLOTS:
    // Runs the due tasks and re-arms the timer for the next one.
    void Run();

protected:
    void WakeUp() override;
    void RunStep() override;

private:
    ThreadRunnerQt();

    QTimer timer_;
};

}  // namespace vopa
