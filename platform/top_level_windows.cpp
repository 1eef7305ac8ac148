/*
 * Keeps one process-wide table that maps each window handle to its creator thread's message queue
 * and to the procedure answering its messages. Creating a window adds an entry, a broadcast posts
 * to the queue of each entry, and dispatching looks the entry up again and runs the procedure on
 * the owning thread. One mutex guards the table.
 */
#include "platform/top_level_windows.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/message_queue.h"

namespace vopa::platform {
namespace {

struct Window {
    std::shared_ptr<MessageQueue> queue;
    WindowProcedure procedure;
};

// What the window manager knows of this process's windows.
class WindowTable {
public:
    static WindowTable& Instance() {
        // Never destroyed: threads may still post and dispatch while the process ends.
        static auto* table = new WindowTable;
        return *table;
    }

    WindowHandle Add(Window window) {
        std::lock_guard lock(mutex_);
        // Counting up before use makes 1 the first handle, so 0 stays free for "no window".
        // Handles are not reused after removal, so a message still queued for a destroyed window
        // cannot reach a newer one.
        const WindowHandle handle = ++lastHandle_;
        windows_.emplace(handle, std::move(window));
        return handle;
    }

    bool RemoveOwnWindow(WindowHandle handle) {
        std::lock_guard lock(mutex_);
        const auto found = windows_.find(handle);
        // An unknown handle and a window of another thread get the same answer, and the table
        // stays as it was.
        if (found == windows_.end() || !found->second.queue->IsCurrentThread()) return false;
        windows_.erase(found);
        return true;
    }

    std::optional<Window> Find(WindowHandle handle) {
        std::lock_guard lock(mutex_);
        const auto found = windows_.find(handle);
        if (found == windows_.end()) return std::nullopt;
        return found->second;
    }

    int Broadcast(uint32_t message, uint64_t wParam, int64_t lParam) {
        std::lock_guard lock(mutex_);
        int reached = 0;
        for (const auto& [handle, window] : windows_) {
            // The lock is held across the posts, so no window joins or leaves during a broadcast.
            // A post that returns nonzero is left out of the count, and the loop goes on to the
            // next window.
            if (window.queue->Post({handle, message, wParam, lParam}) == 0) ++reached;
        }
        return reached;
    }

private:
    std::mutex mutex_;
    std::map<WindowHandle, Window> windows_;
    WindowHandle lastHandle_ = 0;
};

}  // namespace

WindowHandle CreateTopLevelWindow(WindowProcedure procedure) {
    return WindowTable::Instance().Add({MessageQueue::ForCurrentThread(), std::move(procedure)});
}

bool DestroyWindow(WindowHandle window) { return WindowTable::Instance().RemoveOwnWindow(window); }

std::optional<int64_t> DispatchWindowMessage(const WindowMessage& message) {
    // The procedure runs on a copy, without the table's lock, so that it
    // may create, destroy or dispatch to windows itself.
    const auto window = WindowTable::Instance().Find(message.window);
    if (!window || !window->queue->IsCurrentThread()) return std::nullopt;
    return window->procedure(message);
}

int BroadcastWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    return WindowTable::Instance().Broadcast(message, wParam, lParam);
}

}  // namespace vopa::platform
