// Cost of a log statement: one filtered below the component's level (must
// not allocate), and one that builds and submits a formatted entry.

// GCC mistakes the replaced operator new below for malloc at inlined sites.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "base/logging/log.h"

namespace {
std::atomic<uint64_t> allocations{0};
}  // namespace

// Counts heap allocations so the benchmarks can report them per call.
void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

void ReportAllocations(benchmark::State& state, uint64_t before) {
    state.counters["allocs/call"] = benchmark::Counter(static_cast<double>(allocations - before),
                                                       benchmark::Counter::kAvgIterations);
}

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
    const uint64_t before = allocations;
    for (auto _ : state) {
        VOPA_LOG_INFO(log, "Connecting to {} port {} attempt {}", host, 5900, 3);
    }
    ReportAllocations(state, before);
}
BENCHMARK(BM_FormattedEntry);

}  // namespace
