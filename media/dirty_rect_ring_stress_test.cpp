#include <gtest/gtest.h>

#include <thread>

#include "media/dirty_rect_ring.h"

namespace vopa {
namespace {

constexpr int32_t kRects = 200'000;

// The capturer pushes numbered rectangles, never more than the ring holds
// unread; the encoder's side drains them in batches. Every rectangle must
// arrive once, whole and in order.
TEST(DirtyRectRingStressTest, ConsumerSeesEveryRectangleOnceAndWhole) {
    DirtyRectRing ring;
    std::thread producer([&ring] {
        for (int32_t i = 0; i < kRects; ++i) {
            while (ring.Pending() >= DirtyRectRing::kCapacity) std::this_thread::yield();
            ring.Push({i, -i, i % 97, i % 89});
        }
    });
    int32_t expected = 0;
    int failures = 0;
    while (expected < kRects) {
        const uint32_t pending = ring.Pending();
        for (uint32_t k = 0; k < pending; ++k) {
            const Rect& rect = ring.At(ring.head() + k);
            if (rect != Rect{expected, -expected, expected % 97, expected % 89}) ++failures;
            ++expected;
        }
        ring.Consume(pending);
        if (pending == 0) std::this_thread::yield();
    }
    producer.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(ring.Pending(), 0u);
}

}  // namespace
}  // namespace vopa
