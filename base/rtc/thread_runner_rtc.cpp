#include "base/rtc/thread_runner_rtc.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/rtc/rtc_messages.h"
#include "rtc_base/thread.h"

namespace vopa {
namespace {

// Owns every runner ever made; never destroyed, as runners live as long as
// the process and may still be posted to while it ends (a retired one drops
// the task).
class RunnerRegistry {
public:
    static RunnerRegistry& Instance() {
        static auto* registry = new RunnerRegistry;
        return *registry;
    }

    ThreadRunnerRtc* Keep(std::unique_ptr<ThreadRunnerRtc> runner) {
        std::lock_guard lock(mutex_);
        runners_.push_back(std::move(runner));
        return runners_.back().get();
    }

    std::vector<ThreadRunnerRtc*> All() {
        std::lock_guard lock(mutex_);
        std::vector<ThreadRunnerRtc*> all;
        for (const auto& runner : runners_) all.push_back(runner.get());
        return all;
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<ThreadRunnerRtc>> runners_;
};

// Reaches the protected constructor for Current.
class MadeRunner : public ThreadRunnerRtc {
public:
    explicit MadeRunner(rtc::Thread& thread) : ThreadRunnerRtc(thread) {}
};

struct RunnerSlot {
    rtc::Thread* thread = nullptr;
    ThreadRunnerRtc* runner = nullptr;
};

thread_local RunnerSlot currentRunner;

}  // namespace

ThreadRunnerRtc::ThreadRunnerRtc(rtc::Thread& thread) : thread_(&thread) {}

ThreadRunnerRtc* ThreadRunnerRtc::Current() {
    rtc::Thread* thread = rtc::Thread::Current();
    if (thread == nullptr) return nullptr;
    // A slot made for an rtc::Thread that was unwrapped from this thread
    // since does not serve its successor.
    if (currentRunner.thread != thread) {
        currentRunner = {thread, RunnerRegistry::Instance().Keep(std::make_unique<MadeRunner>(*thread))};
    }
    return currentRunner.runner;
}

ThreadRunner* ThreadRunnerRtc::RunnerFor(rtc::Thread& thread) {
    ThreadRunner* runner = nullptr;
    // The library's blocking call checks that the thread is not quitting.
    if (!thread.IsQuitting()) thread.BlockingCall([&runner] { runner = Current(); });
    return runner;
}

void ThreadRunnerRtc::Retire(rtc::Thread& thread) {
    for (ThreadRunnerRtc* runner : RunnerRegistry::Instance().All()) {
        std::lock_guard lock(runner->mutex_);
        if (runner->thread_ == &thread) runner->thread_ = nullptr;
    }
}

void ThreadRunnerRtc::RunAsync(Task task, const TimeVal& delay) {
    std::lock_guard lock(mutex_);
    if (thread_ == nullptr) return;
    QueuedThreadRunner::RunAsync(std::move(task), delay);
}

bool ThreadRunnerRtc::IsCurrentThread() const {
    const rtc::Thread* thread = thread_;
    return thread != nullptr && thread->IsCurrent();
}

void ThreadRunnerRtc::OnMessage(platform::RtcMessage&) { RunStep(); }

void ThreadRunnerRtc::WakeUp() { platform::RtcPost(*thread_, *this); }

void ThreadRunnerRtc::RunStep() {
    QueuedThreadRunner::RunStep();
    // On its own thread, which is running, so not retired.
    rtc::Thread& thread = *thread_;
    // Drops the other wake-ups and the delayed one: at most one stays out.
    platform::RtcClear(thread, *this);
    const auto next = queue().NextDelay();
    if (!next) return;
    const int64_t ms = std::min<int64_t>(next->WholeMilliseconds(), std::numeric_limits<int>::max());
    platform::RtcPostDelayed(thread, static_cast<int>(ms), *this);
}

}  // namespace vopa
