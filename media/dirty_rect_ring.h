#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "media/bitmap_geometry.h"

namespace vopa {

// The dirty rectangles of captured frames: a single-producer,
// single-consumer queue the capturer fills and the encoder control drains.
// head and tail count rectangles consumed and written; entry k lives at
// k mod kCapacity, so a producer that runs ahead overwrites the oldest.
class DirtyRectRing {
public:
    static constexpr uint32_t kCapacity = 1024;

    // Producer: writes the entry before it is published by advancing tail.
    void Push(const Rect& rect) {
        const uint32_t index = tail_.load(std::memory_order_relaxed);
        entries_[index % kCapacity] = rect;
        tail_.store(index + 1, std::memory_order_release);
    }

    // Consumer side. Consuming releases the entries read, so that a producer
    // that sees the new head may reuse their slots.
    uint32_t head() const { return head_.load(std::memory_order_acquire); }
    uint32_t Pending() const { return tail_.load(std::memory_order_acquire) - head(); }
    const Rect& At(uint32_t count) const { return entries_[count % kCapacity]; }
    void Consume(uint32_t count) { head_.fetch_add(count, std::memory_order_acq_rel); }

private:
    std::atomic<uint32_t> head_{0};
    std::atomic<uint32_t> tail_{0};
    std::array<Rect, kCapacity> entries_{};
};

}  // namespace vopa
