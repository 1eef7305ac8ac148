// Cost of a log statement: one filtered below the component's level (must
// not allocate), one that builds and submits a formatted entry, and a line
// delivered to a file against spdlog's asynchronous logger with a file sink,
// both for the caller and until the lines are in the file.

#include <benchmark/benchmark.h>

#include <spdlog/async.h>
#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/logging/daily_file_sink.h"
#include "base/logging/log.h"
#include "base/logging/log_dispatcher.h"
#include "bench/allocation_counter.h"
#include "bench/second_thread.h"
#include "platform/testing/scoped_temp_dir.h"

namespace {

using vopa::bench::allocations;
using vopa::bench::ReportAllocations;

// Lines per wait in the caller benchmarks: the queues never fill, so the
// figure is the caller's own cost.
constexpr int64_t kLinesPerWait = 1000;

class NullSink : public vopa::LogSink {
public:
    void Log(const vopa::LogEntry& entry) override { benchmark::DoNotOptimize(entry.message.size()); }
};

void BM_FilteredLogCall(benchmark::State& state) {
    auto logger = vopa::Logger::Create();
    auto log = logger->GetComponent("bench");
    const std::string host = "computer.example";
    const uint64_t before = allocations;
    for (auto _ : state) {
        VOPA_LOG_DEBUG(log, "Connecting to {} port {}", host, 5900);
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_FilteredLogCall);

void BM_FilteredMemberLogCall(benchmark::State& state) {
    auto logger = vopa::Logger::Create();
    auto log = logger->GetComponent("bench");
    const std::string host = "computer.example";
    const uint64_t before = allocations;
    for (auto _ : state) {
        log->Log(vopa::LogLevel::Debug, "Connecting to {} port {}", host, 5900);
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_FilteredMemberLogCall);

void BM_FormattedEntry(benchmark::State& state) {
    auto logger = vopa::Logger::Create();
    logger->SetSinks({std::make_shared<NullSink>()});
    auto log = logger->GetComponent("bench", {{"sessid", "4711"}});
    const std::string host = "computer.example";
    int64_t lines = 0;
    uint64_t before = allocations;
    uint64_t counted = 0;
    for (auto _ : state) {
        VOPA_LOG_INFO(log, "Connecting to {} port {} attempt {}", host, 5900, 3);
        if (++lines % kLinesPerWait == 0) {
            state.PauseTiming();
            counted += allocations - before;
            vopa::LogDispatcher::Flush();
            before = allocations;
            state.ResumeTiming();
        }
    }
    counted += allocations - before;
    state.counters["allocs/call"] = benchmark::Counter(static_cast<double>(counted), benchmark::Counter::kAvgIterations);
    vopa::LogDispatcher::Flush();
}
BENCHMARK(BM_FormattedEntry);

// Ours: the process's kind of logger, a component with a tag, the daily file sink.
class OurFileLogger {
public:
    OurFileLogger() {
        logger_->SetSinks({std::make_shared<vopa::DailyFileSink>(dir_.Child("logs"), "Viewer", "log", 7, 7, 3)});
    }
    ~OurFileLogger() { vopa::LogDispatcher::Flush(); }

    void Line(const std::string& host) { VOPA_LOG_INFO(log_, "Connecting to {} port {} attempt {}", host, 5900, 3); }
    void WaitUntilWritten() { vopa::LogDispatcher::Flush(); }

private:
    const vopa::platform::testing::ScopedTempDir dir_;
    std::shared_ptr<vopa::Logger> logger_ = vopa::Logger::Create();
    std::shared_ptr<vopa::LogComponent> log_ = logger_->GetComponent("bench", {{"sessid", "4711"}});
};

// spdlog's file sink, which also counts its flushes so that a waiter knows
// when the lines before a flush are in the file.
class CountingFileSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit CountingFileSink(const std::string& path) { file_.open(path); }
    std::atomic<uint64_t> flushes{0};

protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        spdlog::memory_buf_t line;
        formatter_->format(message, line);
        file_.write(line);
    }
    void flush_() override {
        file_.flush();
        flushes.fetch_add(1);
        flushes.notify_all();
    }

private:
    spdlog::details::file_helper file_;
};

// The peer: spdlog's asynchronous logger on its own thread, a file sink,
// a pattern like our line header.
class SpdlogFileLogger {
public:
    SpdlogFileLogger()
        : sink_(std::make_shared<CountingFileSink>(dir_.Child("spdlog.log"))),
          pool_(std::make_shared<spdlog::details::thread_pool>(8192, 1)),
          logger_(std::make_shared<spdlog::async_logger>("bench", sink_, pool_, spdlog::async_overflow_policy::block)) {
        logger_->set_pattern("%Y-%m-%d %H:%M:%S:%e %P:%t %l [%n 4711] %v");
    }
    ~SpdlogFileLogger() { WaitUntilWritten(); }

    void Line(const std::string& host) { logger_->info("Connecting to {} port {} attempt {}", host, 5900, 3); }
    void WaitUntilWritten() {
        const uint64_t target = sink_->flushes.load() + 1;
        logger_->flush();
        for (uint64_t seen = sink_->flushes.load(); seen < target; seen = sink_->flushes.load()) {
            sink_->flushes.wait(seen);
        }
    }

private:
    const vopa::platform::testing::ScopedTempDir dir_;
    std::shared_ptr<CountingFileSink> sink_;
    std::shared_ptr<spdlog::details::thread_pool> pool_;
    std::shared_ptr<spdlog::async_logger> logger_;
};

// What the caller pays for one delivered INFO line.
template <typename FileLogger>
void BM_DeliveredLineCaller(benchmark::State& state) {
    FileLogger logger;
    const std::string host = "computer.example";
    int64_t lines = 0;
    for (auto _ : state) {
        logger.Line(host);
        if (++lines % kLinesPerWait == 0) {
            state.PauseTiming();
            logger.WaitUntilWritten();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(BM_DeliveredLineCaller, OurFileLogger);
BENCHMARK_TEMPLATE(BM_DeliveredLineCaller, SpdlogFileLogger);

// A thousand lines, until all of them are in the file.
template <typename FileLogger>
void BM_ThousandLinesInFile(benchmark::State& state) {
    FileLogger logger;
    const std::string host = "computer.example";
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) logger.Line(host);
        logger.WaitUntilWritten();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK_TEMPLATE(BM_ThousandLinesInFile, OurFileLogger)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_ThousandLinesInFile, SpdlogFileLogger)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
