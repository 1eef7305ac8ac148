/*
 * Exercises the pointer cache through Store and Find: an id holds one image, a two-colour image
 * gains a border, and a byte bound decides which ids are dropped. Each test builds its own cache.
 * Evictions are checked as an ordered list, least recently used first.
 */
#include "session/rd_pointer_cache.h"

#include <gtest/gtest.h>

#include <vector>

namespace vopa {
namespace {

// A pointer of three colours, which is kept as it is.
std::shared_ptr<RDPointer> Colourful(int32_t side) {
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 4, 0xFF);
    // The first byte of each pixel cycles through 0, 100 and 200, as i = 0, 4, 8 gives i % 3 = 0,
    // 1, 2.
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = static_cast<uint8_t>(i % 3 * 100);
    return RDPointer::Create({side, side}, {1, 1}, 1.0, pixels);
}

constexpr size_t Bytes(int32_t side) { return static_cast<size_t>(side) * side * 4; }

TEST(RDPointerCacheTest, TheSameIdReplaces) {
    RDPointerCache cache;
    auto first = Colourful(4);
    auto second = Colourful(6);
    cache.Store("arrow", first);
    cache.Store("arrow", second);
    EXPECT_EQ(cache.Find("arrow"), second);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.bytes(), Bytes(6));
}

TEST(RDPointerCacheTest, ATwoColourPointerIsOutlined) {
    std::vector<uint8_t> black(4 * 4 * 4, 0);
    for (size_t i = 3; i < black.size(); i += 4) black[i] = 0xFF;
    RDPointerCache cache;
    cache.Store("text", RDPointer::Create({4, 4}, {2, 1}, 1.0, black));
    const auto kept = cache.Find("text");
    ASSERT_NE(kept, nullptr);
    // One pixel is added on each side, 4 + 2 = 6, which also moves the hotspot from 2,1 to 3,2.
    EXPECT_EQ(kept->image.rect.width, 6);
    EXPECT_EQ(kept->hotspot, (Point{3, 2}));
}

TEST(RDPointerCacheTest, TheBoundDropsTheLeastRecentlyUsedAndReportsThem) {
    // The bound is 3 * 256 = 768 bytes, which three images fill exactly without an eviction.
    RDPointerCache cache(3 * Bytes(8));
    EXPECT_TRUE(cache.Store("a", Colourful(8)).empty());
    EXPECT_TRUE(cache.Store("b", Colourful(8)).empty());
    EXPECT_TRUE(cache.Store("c", Colourful(8)).empty());
    ASSERT_NE(cache.Find("a"), nullptr);  // b is now the oldest
    EXPECT_EQ(cache.Store("d", Colourful(8)), std::vector<std::string>{"b"});
    EXPECT_EQ(cache.Find("b"), nullptr);
    // One image larger than the bound pushes out everything else but stays.
    EXPECT_EQ(cache.Store("big", Colourful(16)), (std::vector<std::string>{"c", "a", "d"}));
    EXPECT_NE(cache.Find("big"), nullptr);
    EXPECT_EQ(cache.bytes(), Bytes(16));
}

}  // namespace
}  // namespace vopa
