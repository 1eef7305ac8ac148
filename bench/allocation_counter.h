#pragma once

// Replaces the global operator new and delete so that a benchmark can report
// the heap allocations of what it measures. Include it from one file of a
// benchmark executable only. Defining VOPA_BENCH_COUNT_HEAP_BYTES before it
// also counts the bytes in use and their peak, at a cost to every allocation
// that the other benchmarks need not pay.

// GCC mistakes the replaced operator new below for malloc at inlined sites.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef VOPA_BENCH_COUNT_HEAP_BYTES
#include <malloc.h>
#endif

namespace vopa::bench {

inline std::atomic<uint64_t> allocations{0};

// Reports the allocations since `before` per iteration as "allocs/call".
inline void ReportAllocations(benchmark::State& state, uint64_t before) {
    state.counters["allocs/call"] =
        benchmark::Counter(static_cast<double>(allocations - before), benchmark::Counter::kAvgIterations);
}

#ifdef VOPA_BENCH_COUNT_HEAP_BYTES
inline std::atomic<int64_t> heapBytes{0};
inline std::atomic<int64_t> peakHeapBytes{0};

// The peak from now on starts at the bytes now in use.
inline void ResetPeakHeapBytes() { peakHeapBytes = heapBytes.load(); }

inline void* Counted(void* p) {
    if (p == nullptr) return p;
    const auto size = static_cast<int64_t>(malloc_usable_size(p));
    const int64_t inUse = heapBytes.fetch_add(size, std::memory_order_relaxed) + size;
    int64_t peak = peakHeapBytes.load(std::memory_order_relaxed);
    while (inUse > peak && !peakHeapBytes.compare_exchange_weak(peak, inUse, std::memory_order_relaxed)) {
    }
    return p;
}
inline void Free(void* p) {
    if (p != nullptr) heapBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
#else
inline void* Counted(void* p) { return p; }
inline void Free(void* p) { std::free(p); }
#endif

}  // namespace vopa::bench

void* operator new(std::size_t size) {
    ++vopa::bench::allocations;
    if (void* p = vopa::bench::Counted(std::malloc(size ? size : 1))) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { vopa::bench::Free(p); }
void operator delete(void* p, std::size_t) noexcept { vopa::bench::Free(p); }

// The aligned forms (the nothrow ones call these).
void* operator new(std::size_t size, std::align_val_t alignment) {
    ++vopa::bench::allocations;
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* p = vopa::bench::Counted(std::aligned_alloc(align, rounded ? rounded : align))) return p;
    throw std::bad_alloc();
}
void operator delete(void* p, std::align_val_t) noexcept { vopa::bench::Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { vopa::bench::Free(p); }
