// Post-to-deliver latency and messages per second of the Qt runner (on a
// QThread of its own), the rtc::Thread runner, the libevent pump and the
// rtc pump with libevent, posting from the benchmark thread with zero delay.

#include <benchmark/benchmark.h>

// Before Qt: libwebrtc's signals use names that Qt defines as macros.
#include "base/rtc/message_pump_rtc_with_libevent.h"
#include "base/rtc/thread_runner_rtc.h"
#include "rtc_base/thread.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/logging/logger.h"
#include "base/pump/message_pump_libevent.h"
#include "base/testing/qt_runner_thread.h"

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
BENCHMARK_TEMPLATE(BM_PostToDeliver, LibeventPumpHost)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PostToDeliver, RtcLibeventPumpHost)->UseRealTime();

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
BENCHMARK_TEMPLATE(BM_MessagesPerSecond, LibeventPumpHost)->Arg(1000)->UseRealTime();
BENCHMARK_TEMPLATE(BM_MessagesPerSecond, RtcLibeventPumpHost)->Arg(1000)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // Qt event loops on other threads expect one
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
