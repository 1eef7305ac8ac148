// Sustained lines per second into the daily file sink, every line formatted
// and written to the file at once as the delivery thread does, against
// spdlog's daily file sink with a flush after every line.

#include <benchmark/benchmark.h>

#include <spdlog/logger.h>
#include <spdlog/sinks/daily_file_sink.h>

#include <memory>
#include <string>

#include "base/logging/daily_file_sink.h"
#include "base/logging/log_level.h"
#include "bench/second_thread.h"
#include "platform/testing/scoped_temp_dir.h"

namespace {

vopa::LogEntry MakeEntry(std::size_t messageLength) {
    vopa::LogEntry entry;
    entry.level = vopa::LogLevel::Info;
    entry.component = "rtc_sess.ctl";
    entry.tags = {{"sessid", "4711"}, {"cid", "2"}};
    entry.threadId = 7388;
    entry.time = vopa::TimeVal::SystemNow();
    entry.message.append(std::string(messageLength, 'x'));
    return entry;
}

void BM_DailyFileSinkLines(benchmark::State& state) {
    const vopa::platform::testing::ScopedTempDir dir;
    vopa::DailyFileSink sink(dir.Child("logs"), "Viewer", "log", 7, 7, 3);
    const auto entry = MakeEntry(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) sink.Log(entry);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items = lines");
}
BENCHMARK(BM_DailyFileSinkLines)->Arg(80)->Arg(500)->Arg(2000);

// The peer: one synchronous spdlog logger on a daily file sink, a header
// pattern like ours, flushed at every line.
void BM_SpdlogDailyFileSinkLines(benchmark::State& state) {
    const vopa::platform::testing::ScopedTempDir dir;
    auto sink = std::make_shared<spdlog::sinks::daily_file_sink_st>(dir.Child("Viewer.log"), 0, 0);
    spdlog::logger logger("rtc_sess.ctl", sink);
    logger.set_pattern("%Y-%m-%d %H:%M:%S:%e %P:%t %l [%n sessid=4711 cid=2] %v");
    logger.flush_on(spdlog::level::info);
    const std::string message(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) logger.info(message);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items = lines");
}
BENCHMARK(BM_SpdlogDailyFileSinkLines)->Arg(80)->Arg(500)->Arg(2000);

// SENSITIVE entries are dropped before any output.
void BM_DailyFileSinkSensitive(benchmark::State& state) {
    const vopa::platform::testing::ScopedTempDir dir;
    vopa::DailyFileSink sink(dir.Child("logs"), "Viewer", "log", 7, 7, 3);
    auto entry = MakeEntry(80);
    entry.level = vopa::LogLevel::Sensitive;
    for (auto _ : state) sink.Log(entry);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DailyFileSinkSensitive);

}  // namespace

BENCHMARK_MAIN();
