#include "base/qt/thread_runner_qt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadStorage>

#include <algorithm>
#include <limits>

namespace vopa {
namespace {

// Deletes each thread's runner when that thread ends.
QThreadStorage<ThreadRunnerQt*>& RunnerOfThread() {
    static QThreadStorage<ThreadRunnerQt*> storage;
    return storage;
}

}  // namespace

// Qt owns posted events; posts are not coalesced, each one is a wake-up.
ThreadRunnerQt::ThreadRunnerQt() : QueuedThreadRunner(&TimeVal::Now, WakeUps::EveryPost) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ThreadRunnerQt::Run);
}

ThreadRunnerQt& ThreadRunnerQt::Current() {
    auto& storage = RunnerOfThread();
    if (!storage.hasLocalData()) storage.setLocalData(new ThreadRunnerQt());  // the storage owns it
    return *storage.localData();
}

bool ThreadRunnerQt::IsCurrentThread() const { return &Current() == this; }

bool ThreadRunnerQt::event(QEvent*) {
    Run();
    return true;
}

void ThreadRunnerQt::Run() { RunStep(); }

void ThreadRunnerQt::WakeUp() {
    QCoreApplication::postEvent(this, new QEvent(QEvent::None), Qt::NormalEventPriority);
}

void ThreadRunnerQt::RunStep() {
    QueuedThreadRunner::RunStep();
    const auto next = queue().NextDelay();
    if (!next) return;
    const int64_t ms = std::min<int64_t>(next->WholeMilliseconds(), std::numeric_limits<int>::max());
    timer_.start(static_cast<int>(ms));
}

}  // namespace vopa
