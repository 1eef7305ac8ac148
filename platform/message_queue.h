#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/window_message.h"

namespace vopa::platform {

// The message queue of one thread: any thread posts, only the owning thread
// takes and waits.
class MessageQueue {
public:
    // The calling thread's queue, made on first use. It closes when the
    // thread ends; what is still queued then is dropped.
    static std::shared_ptr<MessageQueue> ForCurrentThread();

    // 0, or ESRCH once the queue's thread has ended.
    int Post(const WindowMessage& message);

    // The oldest waiting message; none when the queue is empty.
    std::optional<WindowMessage> Take();
    // Returns as soon as a message waits, or once `limit` has passed (never
    // without a limit).
    void Wait(std::optional<std::chrono::microseconds> limit);

    bool IsCurrentThread() const { return std::this_thread::get_id() == owner_; }

    explicit MessageQueue(std::thread::id owner) : owner_(owner) {}
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Drops what is queued and refuses later posts; done when the owning
    // thread ends.
    void Close();

private:
    const std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<WindowMessage> messages_;  // guarded by mutex_
    bool closed_ = false;                 // guarded by mutex_
};

}  // namespace vopa::platform
