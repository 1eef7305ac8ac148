#pragma once

#include <QThread>

#include <future>

#include "base/qt/thread_runner_qt.h"

namespace vopa::testing {

// A QThread running an event loop with its own ThreadRunnerQt.
class QtRunnerThread : public QThread {
public:
    // Starts the thread and returns once its runner exists.
    ThreadRunnerQt& StartRunner() {
        auto made = runnerMade_.get_future();
        start();
        return *made.get();
    }

    // Ends the event loop and waits for the thread, which destroys its runner.
    void Stop() {
        quit();
        wait();
    }

protected:
    void run() override {
        runnerMade_.set_value(&ThreadRunnerQt::Current());
        exec();
    }

private:
    std::promise<ThreadRunnerQt*> runnerMade_;
};

}  // namespace vopa::testing
