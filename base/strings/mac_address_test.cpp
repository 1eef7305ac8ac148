/*
 * Tests parsing and formatting of addresses together, then the ways a text is refused: a wrong
 * number of groups or a character that is no hex digit.
 */
#include "base/strings/mac_address.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vopa {
namespace {

using ::testing::ElementsAre;

// The single digit "7" reads as 0x07 and comes back padded as "07".
TEST(MacAddressTest, ParsesSixGroupsAndFormatsThemBackInUpperCase) {
    const auto address = ParseMacAddress("00 1a 2B ff 7 c0");
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(*address, (MacAddress{0x00, 0x1A, 0x2B, 0xFF, 0x07, 0xC0}));
    EXPECT_THAT(FormatMacAddress({*address, MacAddress{1, 2, 3, 4, 5, 6}}),
                ElementsAre("00 1A 2B FF 07 C0", "01 02 03 04 05 06"));
}

TEST(MacAddressTest, NeedsExactlySixGroups) {
    EXPECT_FALSE(ParseMacAddress("00 1a 2b 3c 4d").has_value());
    EXPECT_FALSE(ParseMacAddress("00 1a 2b 3c 4d 5e 6f").has_value());
    // Without spaces the whole text is one group, not six.
    EXPECT_FALSE(ParseMacAddress("00:1a:2b:3c:4d:5e").has_value());
    EXPECT_FALSE(ParseMacAddress("").has_value());
    // A doubled space makes an empty seventh group.
    EXPECT_FALSE(ParseMacAddress("00 1a 2b 3c 4d  5e").has_value());
}

TEST(MacAddressTest, GroupsMustBeHexDigits) {
    EXPECT_FALSE(ParseMacAddress("zz 1a 2b 3c 4d 5e").has_value());
    EXPECT_FALSE(ParseMacAddress("00 1a 2b 3c 4d 5g").has_value());
    EXPECT_FALSE(ParseMacAddress("00 1a 2b 3c 4d -5").has_value());
    // "0x5" fails at the x, since no prefix is recognised.
    EXPECT_FALSE(ParseMacAddress("00 1a 2b 3c 4d 0x5").has_value());
}

TEST(MacAddressTest, KeepsTheLowEightBitsOfEachGroup) {
    // 0x1ff & 0xFF is 0xFF, and 0x100 & 0xFF is 0.
    EXPECT_EQ(ParseMacAddress("1ff 0 0 0 0 100"), (MacAddress{0xFF, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace vopa
