// Lending a 1080p I420 storage from the session's pool and giving it back,
// against allocating a fresh storage for every frame. After warm-up the pool
// must not allocate ("allocs/call").

#include <benchmark/benchmark.h>

#include <thread>

#include "bench/allocation_counter.h"
#include "media/pooled_storage_factory.h"

namespace {

using vopa::bench::allocations;
using vopa::bench::ReportAllocations;

constexpr vopa::Size k1080p{1920, 1080};
constexpr vopa::BitmapAlign kDecoderAlign{32, 2};

// Frames are handed between threads in the client, so shared pointers count
// atomically there; a second thread makes them do so here too.
void StartSecondThread() {
    std::thread([] {}).join();
}

template <typename Factory>
void GetAndReturn(benchmark::State& state) {
    StartSecondThread();
    Factory factory;
    factory.Create(vopa::PixelFormat::kI420, k1080p, kDecoderAlign);  // warm-up
    const uint64_t before = allocations;
    for (auto _ : state) {
        auto storage = factory.Create(vopa::PixelFormat::kI420, k1080p, kDecoderAlign);
        benchmark::DoNotOptimize(storage.get());
    }
    ReportAllocations(state, before);
}

void BM_PooledI420GetAndReturn(benchmark::State& state) { GetAndReturn<vopa::PooledStorageFactory>(state); }
BENCHMARK(BM_PooledI420GetAndReturn);

void BM_AllocatedI420GetAndReturn(benchmark::State& state) { GetAndReturn<vopa::CPUMemoryBitmapStorageFactory>(state); }
BENCHMARK(BM_AllocatedI420GetAndReturn);

}  // namespace
