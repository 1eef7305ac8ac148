// Cost of a log statement: one filtered below the component's level (must
// not allocate), and one that builds and submits a formatted entry.

#include <benchmark/benchmark.h>

#include <string>

#include "base/logging/log.h"
#include "bench/allocation_counter.h"

namespace {

using vopa::bench::allocations;
using vopa::bench::ReportAllocations;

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
