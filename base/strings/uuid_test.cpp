/*
 * Checks the text form against known bytes and the shape of generated UUIDs.
 */
#include "base/strings/uuid.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

namespace vopa {
namespace {

TEST(UuidToStringTest, WritesGroupsOfLowerCaseHex) {
    EXPECT_EQ(UuidToString(Uuid::Nil()), "00000000-0000-0000-0000-000000000000");
    const Uuid uuid{{0x12, 0x3E, 0x45, 0x67, 0xE8, 0x9B, 0x12, 0xD3, 0xA4, 0x56, 0x42, 0x66, 0x14, 0x17, 0x40, 0xFF}};
    EXPECT_EQ(UuidToString(uuid), "123e4567-e89b-12d3-a456-4266141740ff");
}

TEST(UuidTest, GeneratedUuidsAreRandomVersionFour) {
    const Uuid first = Uuid::Generate();
    const Uuid second = Uuid::Generate();
    EXPECT_NE(first, second);
    EXPECT_NE(first, Uuid::Nil());
    // The fixed 4 opening the third group is the version; the fourth group opens with 8, 9, a or b
    // because the variant's top two bits are 10.
    EXPECT_TRUE(RE2::FullMatch(UuidToString(first), "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))
        << UuidToString(first);
}

}  // namespace
}  // namespace vopa
