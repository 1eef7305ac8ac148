// Latency of a task handed to a thread pool (from the post until it has run
// on a pooled thread), against the own-thread runner it is built on.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

#include "base/task/thread_pool.h"
#include "base/task/thread_runner_std_thread.h"

namespace {

// Posts one task and spins until it has run, so the time is the round trip.
void PostAndWait(vopa::ThreadRunner& runner) {
    std::atomic<bool> ran = false;
    runner.RunAsync([&ran] { ran.store(true, std::memory_order_release); });
    while (!ran.load(std::memory_order_acquire)) std::this_thread::yield();
}

void BM_PoolTaskLatency(benchmark::State& state) {
    vopa::ThreadPool pool(vopa::ThreadPriority::Normal);
    PostAndWait(pool);  // the first task starts the pooled thread
    for (auto _ : state) PostAndWait(pool);
}
BENCHMARK(BM_PoolTaskLatency)->UseRealTime();

void BM_PoolRunSync(benchmark::State& state) {
    vopa::ThreadPool pool(vopa::ThreadPriority::Normal);
    pool.RunSync([] {});
    for (auto _ : state) pool.RunSync([] {});
}
BENCHMARK(BM_PoolRunSync)->UseRealTime();

void BM_OwnThreadTaskLatency(benchmark::State& state) {
    auto runner = vopa::ThreadRunnerStdThread::Create("bench");
    for (auto _ : state) PostAndWait(*runner);
}
BENCHMARK(BM_OwnThreadTaskLatency)->UseRealTime();

// Tasks posted from several threads at once: each borrows its own thread.
void BM_PoolBurstOfTasks(benchmark::State& state) {
    vopa::ThreadPool pool(vopa::ThreadPriority::Normal);
    const auto tasks = state.range(0);
    for (auto _ : state) {
        std::atomic<int64_t> left = tasks;
        for (int64_t i = 0; i < tasks; ++i) pool.RunAsync([&left] { left.fetch_sub(1); });
        while (left.load() > 0) std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * tasks);
}
BENCHMARK(BM_PoolBurstOfTasks)->Arg(8)->Arg(64)->UseRealTime();

}  // namespace
