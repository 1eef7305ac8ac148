#pragma once

#include <cstdint>
#include <memory>

#include "base/logging/log_component.h"
#include "base/signals/signal.h"
#include "platform/window_message.h"

namespace vopa {

class ThreadRunnerWin;

// A hidden top-level window that republishes every message it receives,
// broadcasts among them, as a signal on its own thread. A handler may set
// the message's result; a message nobody answers returns 0.
class BroadcastWindow {
public:
    // Handlers take the window, the message, wParam, lParam and the result.
    using MessageSignal = signals::signal<void(platform::WindowHandle, uint32_t, uint64_t, int64_t, int64_t&)>;

    // Starts the process's broadcast thread, a message loop with its own
    // ThreadRunnerWin, on the first call, and returns that runner once the
    // thread is ready. The thread runs until the process ends.
    static ThreadRunnerWin& StartThread();

    // Logs as the child "bcastwnd" of `parentLog`. No window exists yet.
    explicit BroadcastWindow(const std::shared_ptr<LogComponent>& parentLog);
    // On the window's thread.
    virtual ~BroadcastWindow();

    BroadcastWindow(const BroadcastWindow&) = delete;
    BroadcastWindow& operator=(const BroadcastWindow&) = delete;

    // Makes the window, served by the calling thread's message loop; true
    // at once when it exists already.
    bool Create();

    // 0 until Create.
    platform::WindowHandle handle() const { return handle_; }

    MessageSignal WindowMessage;

private:
    int64_t WindowProc(const platform::WindowMessage& message);

    const std::shared_ptr<LogComponent> log_;
    platform::WindowHandle handle_ = 0;
};

}  // namespace vopa
