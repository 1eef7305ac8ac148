#include "base/logging/log_dispatcher.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace vopa {
namespace {

// The delivery thread with its queue. It needs no task runner: the runners
// log, so building on one would make the logger depend on what it serves.
class DeliveryThread {
public:
    using Delivery = std::function<void()>;

    // False when no thread could be started.
    bool Start() {
        try {
            thread_ = std::thread(&DeliveryThread::Run, this);
        } catch (const std::system_error&) {
            return false;
        }
        threadId_ = thread_.get_id();
        // Never joined: entries may be posted until the very end of the process.
        thread_.detach();
        return true;
    }

    void Post(Delivery delivery) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(delivery));
        ++posted_;
        wakeUp_.notify_all();
    }

    void WaitUntilDelivered() {
        if (std::this_thread::get_id() == threadId_) return;
        std::unique_lock lock(mutex_);
        const uint64_t target = posted_;
        delivered_.wait(lock, [&] { return done_ >= target; });
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wakeUp_.wait(lock, [this] { return !queue_.empty(); });
            Delivery delivery = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            delivery();
            delivery = nullptr;
            lock.lock();
            ++done_;
            delivered_.notify_all();
        }
    }

    std::thread thread_;
    std::thread::id threadId_;
    std::mutex mutex_;
    std::condition_variable wakeUp_;
    std::condition_variable delivered_;
    std::deque<Delivery> queue_;
    uint64_t posted_ = 0;
    uint64_t done_ = 0;
};

std::once_flag threadStarted;
// Never destroyed, for the same reason the thread is never joined.
std::atomic<DeliveryThread*> deliveryThread{nullptr};

void FlushAtExit() { LogDispatcher::Flush(); }

// Null only when no thread could be started.
DeliveryThread* Delivery() {
    std::call_once(threadStarted, [] {
        // Runs under the logger's mutex: nothing here may log.
        auto* thread = new DeliveryThread;
        if (!thread->Start()) {
            delete thread;
            return;
        }
        deliveryThread.store(thread);
        std::atexit(&FlushAtExit);
    });
    return deliveryThread.load();
}

}  // namespace

void LogDispatcher::Post(std::shared_ptr<LogEntry> entry, const LogSinks& sinks, std::shared_ptr<LogFilter> filter) {
    DeliveryThread* thread = Delivery();
    if (!thread) {
        // Better late and on the wrong thread than lost.
        Deliver(entry, sinks, filter);
        return;
    }
    // Submit holds the logger's mutex here, so entries queue in submission order.
    thread->Post([entry = std::move(entry), sinks, filter = std::move(filter)] { Deliver(entry, sinks, filter); });
}

void LogDispatcher::Flush() {
    if (DeliveryThread* thread = deliveryThread.load()) thread->WaitUntilDelivered();
}

void LogDispatcher::Deliver(const std::shared_ptr<LogEntry>& entry, const LogSinks& sinks,
                            const std::shared_ptr<LogFilter>& filter) {
    const auto entries = filter ? filter->Filter(entry) : std::vector<std::shared_ptr<LogEntry>>{entry};
    for (const auto& delivered : entries) {
        for (const auto& sink : sinks) sink->Log(*delivered);
    }
}

}  // namespace vopa
