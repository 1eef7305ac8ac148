// Post-to-deliver latency and messages per second of the Qt runner (on a
// QThread of its own), the rtc::Thread runner, the own-thread runner, the
// libevent pump and the rtc pump with libevent, posting from the benchmark
// thread with zero delay; and, as the floors, a std::thread with a mutex
// and condition-variable queue and a libevent loop woken by event_active,
// each plain (a wake per post) and batched (a wake per empty queue).

#include <benchmark/benchmark.h>

// Before Qt: libwebrtc's signals use names that Qt defines as macros.
#include "base/rtc/message_pump_rtc_with_libevent.h"
#include "base/rtc/thread_runner_rtc.h"
#include "rtc_base/thread.h"

#include <QCoreApplication>

#include <event2/event.h>
#include <event2/thread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/logging/logger.h"
#include "base/pump/libevent_setup.h"
#include "base/pump/message_pump_libevent.h"
#include "base/task/thread_runner_std_thread.h"
#include "base/testing/qt_runner_thread.h"
#include "bench/second_thread.h"

namespace {

class QtRunnerHost {
public:
    QtRunnerHost() : runner_(thread_.StartRunner()) {}
    ~QtRunnerHost() { thread_.Stop(); }
    vopa::ThreadRunner& runner() { return runner_; }

private:
    vopa::testing::QtRunnerThread thread_;
    vopa::ThreadRunnerQt& runner_;
};

class LibeventPumpHost {
public:
    LibeventPumpHost() : pump_(vopa::Logger::Create()->GetComponent("bench")) { pump_.Start(); }
    ~LibeventPumpHost() { pump_.Quit(); }
    vopa::ThreadRunner& runner() { return pump_; }

private:
    MessagePumpLibevent pump_;
};

class RtcRunnerHost {
public:
    RtcRunnerHost() {
        thread_->Start();
        runner_ = vopa::ThreadRunnerRtc::RunnerFor(*thread_);
    }
    ~RtcRunnerHost() { thread_->Stop(); }
    vopa::ThreadRunner& runner() { return *runner_; }

private:
    std::unique_ptr<rtc::Thread> thread_ = rtc::Thread::Create();
    vopa::ThreadRunner* runner_ = nullptr;
};

class RtcLibeventPumpHost {
public:
    RtcLibeventPumpHost() { pump_.Start(); }
    ~RtcLibeventPumpHost() { pump_.Quit(); }
    vopa::ThreadRunner& runner() { return pump_; }

private:
    vopa::MessagePumpRtcWithLibevent pump_;
};

class StdThreadRunnerHost {
public:
    vopa::ThreadRunner& runner() { return *runner_; }

private:
    std::unique_ptr<vopa::ThreadRunnerStdThread> runner_ = vopa::ThreadRunnerStdThread::Create("bench");
};

// The floors for the own-thread runner: a thread taking closures from a
// mutex-guarded queue, woken through a condition variable. The plain one
// takes one closure per lock and wakes the thread at every post; the batched
// one wakes it only when the queue was empty and takes the whole queue under
// one lock.
template <bool kBatched>
class ThreadQueue {
public:
    ThreadQueue() : thread_([this] { Run(); }) {}
    ~ThreadQueue() {
        RunAsync([this] { stop_ = true; });
        thread_.join();
    }
    ThreadQueue& runner() { return *this; }

    void RunAsync(std::function<void()> task) {
        bool wasEmpty = false;
        {
            std::lock_guard lock(mutex_);
            wasEmpty = queue_.empty();
            queue_.push_back(std::move(task));
        }
        if (!kBatched || wasEmpty) wake_.notify_one();
    }

private:
    void Run() {
        std::deque<std::function<void()>> due;
        while (!stop_) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !queue_.empty(); });
                if (kBatched) {
                    due.swap(queue_);
                } else {
                    due.push_back(std::move(queue_.front()));
                    queue_.pop_front();
                }
            }
            for (auto& task : due) task();
            due.clear();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false;  // only touched on the thread
    std::thread thread_;
};
using PlainThreadQueue = ThreadQueue<false>;
using BatchedThreadQueue = ThreadQueue<true>;

// The floors for the libevent pump: a libevent loop on its own thread whose
// one event runs the closures gathered in a vector. The plain one makes the
// event active at every post; the batched one only when nothing was waiting.
template <bool kBatched>
class LibeventLoop {
public:
    LibeventLoop() {
        vopa::SetUpLibeventOnce();
        base_ = event_base_new();
        evthread_make_base_notifiable(base_);
        wake_ = event_new(base_, -1, 0, &LibeventLoop::OnWake, this);
        thread_ = std::thread([this] { event_base_loop(base_, EVLOOP_NO_EXIT_ON_EMPTY); });
    }
    ~LibeventLoop() {
        event_base_loopexit(base_, nullptr);
        thread_.join();
        event_free(wake_);
        event_base_free(base_);
    }
    LibeventLoop& runner() { return *this; }

    void RunAsync(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        const bool wasEmpty = tasks_.empty();
        tasks_.push_back(std::move(task));
        if (!kBatched || wasEmpty) event_active(wake_, 0, 0);
    }

private:
    static void OnWake(evutil_socket_t, short, void* loop) {
        auto& self = *static_cast<LibeventLoop*>(loop);
        std::vector<std::function<void()>> due;
        {
            std::lock_guard lock(self.mutex_);
            due.swap(self.tasks_);
        }
        for (auto& task : due) task();
    }

    event_base* base_ = nullptr;
    event* wake_ = nullptr;
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
    std::thread thread_;
};
using PlainLibeventLoop = LibeventLoop<false>;
using BatchedLibeventLoop = LibeventLoop<true>;

// One task at a time: the time from posting until the task runs, and the
// round trip until the poster sees it ran.
template <typename Host>
void BM_PostToDeliver(benchmark::State& state) {
    Host host;
    std::atomic<uint64_t> delivered{0};
    uint64_t oneWayMicros = 0;
    for (auto _ : state) {
        const uint64_t before = delivered.load();
        const vopa::TimeVal posted = vopa::TimeVal::Now();
        host.runner().RunAsync([&, posted] {
            oneWayMicros += vopa::TimeVal::Now().TotalMicroseconds() - posted.TotalMicroseconds();
            delivered.fetch_add(1);
            delivered.notify_one();
        });
        delivered.wait(before);
    }
    state.counters["deliver_us"] =
        benchmark::Counter(static_cast<double>(oneWayMicros), benchmark::Counter::kAvgIterations);
}
BENCHMARK_TEMPLATE(BM_PostToDeliver, QtRunnerHost)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PostToDeliver, RtcRunnerHost)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PostToDeliver, StdThreadRunnerHost)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PostToDeliver, PlainThreadQueue)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PostToDeliver, BatchedThreadQueue)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PostToDeliver, LibeventPumpHost)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PostToDeliver, RtcLibeventPumpHost)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PostToDeliver, PlainLibeventLoop)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PostToDeliver, BatchedLibeventLoop)->UseRealTime();

// A burst of tasks posted back to back; the burst ends when its last one ran.
template <typename Host>
void BM_MessagesPerSecond(benchmark::State& state) {
    Host host;
    const auto burst = static_cast<uint64_t>(state.range(0));
    std::atomic<uint64_t> delivered{0};
    uint64_t target = 0;
    for (auto _ : state) {
        target += burst;
        for (uint64_t i = 0; i < burst; ++i) {
            host.runner().RunAsync([&delivered, target] {
                if (delivered.fetch_add(1) + 1 == target) delivered.notify_one();
            });
        }
        for (uint64_t seen = delivered.load(); seen != target; seen = delivered.load()) delivered.wait(seen);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * burst));
}
BENCHMARK_TEMPLATE(BM_MessagesPerSecond, QtRunnerHost)->Arg(1000)->UseRealTime();
BENCHMARK_TEMPLATE(BM_MessagesPerSecond, RtcRunnerHost)->Arg(1000)->UseRealTime();
BENCHMARK_TEMPLATE(BM_MessagesPerSecond, RtcLibeventPumpHost)->Arg(1000)->UseRealTime();
BENCHMARK_TEMPLATE(BM_MessagesPerSecond, StdThreadRunnerHost)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MessagesPerSecond, PlainThreadQueue)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MessagesPerSecond, BatchedThreadQueue)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MessagesPerSecond, LibeventPumpHost)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MessagesPerSecond, PlainLibeventLoop)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MessagesPerSecond, BatchedLibeventLoop)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // Qt event loops on other threads expect one
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
