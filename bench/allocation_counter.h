#pragma once

// Replaces the global operator new and delete so that a benchmark can report
// the heap allocations of what it measures. Include it from one file of a
// benchmark executable only.

// GCC mistakes the replaced operator new below for malloc at inlined sites.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace vopa::bench {

inline std::atomic<uint64_t> allocations{0};

// Reports the allocations since `before` per iteration as "allocs/call".
inline void ReportAllocations(benchmark::State& state, uint64_t before) {
    state.counters["allocs/call"] =
        benchmark::Counter(static_cast<double>(allocations - before), benchmark::Counter::kAvgIterations);
}

}  // namespace vopa::bench

void* operator new(std::size_t size) {
    ++vopa::bench::allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// The aligned forms (the nothrow ones call these).
void* operator new(std::size_t size, std::align_val_t alignment) {
    ++vopa::bench::allocations;
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded ? rounded : align)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
