/*
 * Checks the length, variation and complete filling of the returned bytes.
 */
#include "base/system/random_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace vopa {
namespace {

TEST(RandomBytesTest, ReturnsTheCountAskedFor) {
    EXPECT_TRUE(RandomBytes(0).empty());
    EXPECT_EQ(RandomBytes(20).size(), 20u);
    // Two equal results of 20 bytes would be a 1 in 2^160 chance.
    EXPECT_NE(RandomBytes(20), RandomBytes(20));
}

TEST(RandomBytesTest, LargeRequestIsFilledWithEveryByteValue) {
    // In 2^20 random bytes each value is expected 4096 times, so a missing one points to a fault
    // rather than to chance.
    const auto bytes = RandomBytes(1 << 20);
    ASSERT_EQ(bytes.size(), 1u << 20);
    std::array<bool, 256> seen{};
    for (uint8_t byte : bytes) seen[byte] = true;
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool s) { return s; }));
}

}  // namespace
}  // namespace vopa
