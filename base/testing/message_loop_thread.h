#pragma once

#include <future>
#include <thread>

#include "base/message_thread/thread_runner_win.h"

namespace vopa::testing {

// A thread of the test's own that runs its ThreadRunnerWin's message loop
// until the object goes.
class MessageLoopThread {
public:
    MessageLoopThread() {
        std::promise<ThreadRunnerWin*> ready;
        auto runner = ready.get_future();
        thread_ = std::thread([ready = std::move(ready)]() mutable {
            ThreadRunnerWin& own = ThreadRunnerWin::Current();
            ready.set_value(&own);
            own.RunLoop();
        });
        runner_ = runner.get();
    }
    MessageLoopThread(const MessageLoopThread&) = delete;
    MessageLoopThread& operator=(const MessageLoopThread&) = delete;
    ~MessageLoopThread() { Join(); }

    ThreadRunnerWin& runner() const { return *runner_; }
    std::thread::id id() const { return thread_.get_id(); }

    // Ends the loop and waits for the thread.
    void Join() {
        if (!thread_.joinable()) return;
        runner_->Quit();
        thread_.join();
    }

private:
    ThreadRunnerWin* runner_ = nullptr;
    std::thread thread_;
};

}  // namespace vopa::testing
