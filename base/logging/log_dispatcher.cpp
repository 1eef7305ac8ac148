#include "base/logging/log_dispatcher.h"
#include "platform/alternate_signal_stack.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vopa {
namespace {

struct QueuedEntry {
    std::shared_ptr<LogEntry> entry;
    std::shared_ptr<const LogOutputs> outputs;
};

void Deliver(const std::shared_ptr<LogEntry>& entry, const LogOutputs& outputs) {
    if (!outputs.filter) {
        for (const auto& sink : outputs.sinks) sink->Log(*entry);
        return;
    }
    for (const auto& delivered : outputs.filter->Filter(entry)) {
        for (const auto& sink : outputs.sinks) sink->Log(*delivered);
    }
}

// Delivers a batch: each run of entries with the same outputs goes through
// the filter entry by entry, then to each sink at once.
class BatchDelivery {
public:
    void Deliver(std::span<const QueuedEntry> batch) {
        while (!batch.empty()) {
            const LogOutputs& outputs = *batch.front().outputs;
            std::size_t run = 1;
            while (run < batch.size() && batch[run].outputs.get() == &outputs) ++run;
            DeliverRun(batch.first(run), outputs);
            batch = batch.subspan(run);
        }
    }

private:
    void DeliverRun(std::span<const QueuedEntry> run, const LogOutputs& outputs) {
        for (const auto& queued : run) {
            if (!outputs.filter) {
                entries_.push_back(queued.entry.get());
                continue;
            }
            for (auto& passed : outputs.filter->Filter(queued.entry)) {
                entries_.push_back(passed.get());
                // Kept until the sinks have had them.
                held_.push_back(std::move(passed));
            }
        }
        for (const auto& sink : outputs.sinks) sink->LogAll(entries_);
        entries_.clear();
        held_.clear();
    }

    std::vector<const LogEntry*> entries_;
    std::vector<std::shared_ptr<LogEntry>> held_;
};

// The delivery thread with its queue. It needs no task runner: the runners
// log, so building on one would make the logger depend on what it serves.
class DeliveryThread {
public:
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

    void Post(QueuedEntry queued) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(queued));
            ++posted_;
            // Only a thread that waits needs waking; one wake-up serves a burst.
            wake = std::exchange(idle_, false);
        }
        // Outside the lock, so that the woken thread does not wait for it;
        // the thread object is never destroyed.
        if (wake) wakeUp_.notify_one();
    }

    void WaitUntilDelivered() {
        if (std::this_thread::get_id() == threadId_) return;
        std::unique_lock lock(mutex_);
        const uint64_t target = posted_;
        delivered_.wait(lock, [&] { return done_ >= target; });
    }

private:
    void Run() {
        platform::EnsureAlternateSignalStack();
        std::vector<QueuedEntry> batch;
        BatchDelivery delivery;
        std::unique_lock lock(mutex_);
        for (;;) {
            while (queue_.empty()) {
                idle_ = true;
                wakeUp_.wait(lock);
            }
            idle_ = false;
            // Every queued entry in one go, delivered in submission order.
            batch.swap(queue_);
            lock.unlock();
            delivery.Deliver(batch);
            const auto count = batch.size();
            batch.clear();
            lock.lock();
            done_ += count;
            delivered_.notify_all();
        }
    }

    std::thread thread_;
    std::thread::id threadId_;
    std::mutex mutex_;
    std::condition_variable wakeUp_;
    std::condition_variable delivered_;
    std::vector<QueuedEntry> queue_;
    bool idle_ = false;  // the thread waits for entries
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

void LogDispatcher::Post(std::shared_ptr<LogEntry> entry, std::shared_ptr<const LogOutputs> outputs) {
    DeliveryThread* thread = Delivery();
    if (!thread) {
        // Better late and on the wrong thread than lost.
        Deliver(entry, *outputs);
        return;
    }
    // Submit holds the logger's mutex here, so entries queue in submission order.
    thread->Post({std::move(entry), std::move(outputs)});
}

void LogDispatcher::Flush() {
    if (DeliveryThread* thread = deliveryThread.load()) thread->WaitUntilDelivered();
}

}  // namespace vopa
