#include "base/pump/message_pump.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>

#include "base/pump/recycled_blocks.h"

namespace {

// RunAsync's closure message. Made on the posting threads and destroyed on
// the pump thread, so its memory is recycled rather than given back.
class AsyncTaskMesg final : public MessagePumpAsyncRunner<vopa::ThreadRunner::Task> {
public:
    using MessagePumpAsyncRunner::MessagePumpAsyncRunner;

    static void* operator new(std::size_t size) {
        return size == sizeof(AsyncTaskMesg) ? Blocks::Allocate() : ::operator new(size);
    }
    static void operator delete(void* block, std::size_t size) {
        if (size == sizeof(AsyncTaskMesg)) {
            Blocks::Free(block);
        } else {
            ::operator delete(block);
        }
    }

private:
    using Blocks = vopa::RecycledBlocks<sizeof(MessagePumpAsyncRunner<vopa::ThreadRunner::Task>)>;
};

// The waiting side of one synchronous call.
class SyncCallResult {
public:
    void Finish(bool ran) {
        std::lock_guard lock(mutex_);
        ran_ = ran;
        done_ = true;
        // Notified under the lock: the waiter owns this object and may
        // destroy it as soon as it can see done_.
        finished_.notify_all();
    }

    bool Wait() {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return done_; });
        return ran_;
    }

private:
    std::mutex mutex_;
    std::condition_variable finished_;
    bool done_ = false;
    bool ran_ = false;
};

// Releases its caller when destroyed, which the pump does after running it
// and also when it discards it unrun, so the caller never waits forever.
class SyncTaskMesg : public MessagePumpAsyncRunnerGeneric {
public:
    SyncTaskMesg(const vopa::ThreadRunner::Task& task, SyncCallResult& result) : task_(task), result_(result) {}
    ~SyncTaskMesg() override { result_.Finish(ran_); }

    void Run() override {
        task_();
        ran_ = true;
    }

private:
    const vopa::ThreadRunner::Task& task_;
    SyncCallResult& result_;
    bool ran_ = false;
};

}  // namespace

uint32_t MessagePump::DelayMilliseconds(const vopa::TimeVal& delay) {
    const int64_t ms = delay.WholeMilliseconds();
    return static_cast<uint32_t>(std::clamp<int64_t>(ms, 0, std::numeric_limits<uint32_t>::max()));
}

void MessagePump::RunAsync(Task task, const vopa::TimeVal& delay) {
    PostDelayed(AsyncHandler(), std::make_unique<AsyncTaskMesg>(std::move(task)),
                DelayMilliseconds(delay));
}

void MessagePump::RunSync(Task task) { (void)TryRunSync(std::move(task)); }

bool MessagePump::TryRunSync(Task task) {
    if (!IsRunning()) return false;
    if (IsPumpThread()) {
        task();
        return true;
    }
    SyncCallResult result;
    PostDelayed(AsyncHandler(), std::make_unique<SyncTaskMesg>(task, result), 0);
    return result.Wait();
}
