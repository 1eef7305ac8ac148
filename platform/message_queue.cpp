/*
 * Carries messages from any thread to the one that owns the queue. Each thread's queue is shared
 * between a thread-local holder and its posters, so it outlives the thread, while the holder's
 * destructor closes it. One mutex guards the messages and the closed flag.
 */
#include "platform/message_queue.h"

#include <cerrno>

namespace vopa::platform {
namespace {

// Closes the thread's queue when the thread ends; posters may still hold it.
struct ThreadQueue {
    ~ThreadQueue() {
        if (queue) queue->Close();
    }
    std::shared_ptr<MessageQueue> queue;
};

thread_local ThreadQueue threadQueue;

}  // namespace

std::shared_ptr<MessageQueue> MessageQueue::ForCurrentThread() {
    if (!threadQueue.queue) threadQueue.queue = std::make_shared<MessageQueue>(std::this_thread::get_id());
    return threadQueue.queue;
}

int MessageQueue::Post(const WindowMessage& message) {
    std::lock_guard lock(mutex_);
    if (closed_) return ESRCH;
    messages_.push_back(message);
    posted_.notify_all();
    return 0;
}

std::optional<WindowMessage> MessageQueue::Take() {
    std::lock_guard lock(mutex_);
    if (messages_.empty()) return std::nullopt;
    WindowMessage message = messages_.front();
    messages_.pop_front();
    return message;
}

void MessageQueue::Wait(std::optional<std::chrono::microseconds> limit) {
    std::unique_lock lock(mutex_);
    // Checked under the lock before and after sleeping, so an earlier post is not missed and a
    // spurious wakeup does not end the wait.
    const auto waiting = [this] { return !messages_.empty(); };
    if (limit) {
        posted_.wait_for(lock, *limit, waiting);
    } else {
        posted_.wait(lock, waiting);
    }
}

void MessageQueue::Close() {
    std::lock_guard lock(mutex_);
    // Setting the flag and clearing under one lock means no post can slip in afterwards.
    closed_ = true;
    messages_.clear();
}

}  // namespace vopa::platform
