#include "base/message_thread/broadcast_window.h"

#include <future>
#include <thread>

#include "base/logging/log.h"
#include "base/message_thread/thread_runner_win.h"
#include "platform/top_level_windows.h"
#include "platform/alternate_signal_stack.h"

namespace vopa {
namespace {

ThreadRunnerWin& StartBroadcastThread() {
    std::promise<ThreadRunnerWin*> ready;
    auto runner = ready.get_future();
    // The promise travels with the thread, which still touches it while the
    // starting thread goes on.
    std::thread([ready = std::move(ready)]() mutable {
        platform::EnsureAlternateSignalStack();
        // The runner, and with it the thread's message queue, exist before
        // anyone can post to them.
        ThreadRunnerWin& own = ThreadRunnerWin::Current();
        ready.set_value(&own);
        own.RunLoop();
    }).detach();
    return *runner.get();
}

}  // namespace

ThreadRunnerWin& BroadcastWindow::StartThread() {
    static ThreadRunnerWin& runner = StartBroadcastThread();
    return runner;
}

BroadcastWindow::BroadcastWindow(const std::shared_ptr<LogComponent>& parentLog)
    : log_(parentLog->CreateChild("bcastwnd")) {}

BroadcastWindow::~BroadcastWindow() {
    if (handle_ != 0) platform::DestroyWindow(handle_);
}

bool BroadcastWindow::Create() {
    if (handle_ != 0) return true;
    handle_ = platform::CreateTopLevelWindow(
        [this](const platform::WindowMessage& message) { return WindowProc(message); });
    VOPA_LOG_DEBUG(log_, "Broadcast window {} created", handle_);
    return true;
}

int64_t BroadcastWindow::WindowProc(const platform::WindowMessage& message) {
    int64_t result = 0;
    WindowMessage(message.window, message.message, message.wParam, message.lParam, result);
    return result;
}

}  // namespace vopa
