#pragma once

#include <cstdint>
#include <memory>

#include "base/logging/log_component.h"
#include "base/task/queued_thread_runner.h"

namespace vopa {

namespace platform {
class MessageQueue;
}

class BroadcastWindow;

// The runner of a thread that runs a window message loop (RunLoop): it
// dispatches the messages of the thread's windows and runs the runner's
// tasks in between. Each thread has at most one, made on first demand and
// kept for the rest of the process.
class ThreadRunnerWin : public QueuedThreadRunner {
public:
    // The calling thread's runner, bound to the calling thread.
    static ThreadRunnerWin& Current();

    ~ThreadRunnerWin() override;

    bool IsCurrentThread() const override;

    // On the runner's thread: dispatches window messages and runs due tasks
    // until Quit. Tasks wait until the thread runs it.
    void RunLoop();
    // Makes RunLoop return when it next takes its messages, before the tasks
    // of that pass; tasks left then never run.
    void Quit();

    const std::shared_ptr<LogComponent>& log() const { return log_; }

    // The runner's window, null until one is given; only on the runner's thread.
    BroadcastWindow* window() const { return window_.get(); }
    void SetWindow(std::unique_ptr<BroadcastWindow> window);

protected:
    void WakeUp() override;

private:
    ThreadRunnerWin();
    // A message for the thread itself rather than one of its windows.
    void PostThreadMessage(uint32_t message);

    const std::shared_ptr<LogComponent> log_;
    const std::shared_ptr<platform::MessageQueue> messages_;
    std::unique_ptr<BroadcastWindow> window_;
};

}  // namespace vopa
