/*
 * Checks the fixed bits of generated UUIDs and that two in a row differ.
 */
#include "platform/uuid.h"

#include <gtest/gtest.h>

namespace vopa::platform {
namespace {

TEST(GenerateRandomUuidTest, MarksVersionAndVariantAndDiffersEachTime) {
    UuidBytes first{};
    UuidBytes second{};
    ASSERT_TRUE(GenerateRandomUuid(first));
    ASSERT_TRUE(GenerateRandomUuid(second));
    EXPECT_NE(first, second);
    for (const auto& uuid : {first, second}) {
        EXPECT_EQ(uuid[6] >> 4, 4);
        // The variant's top bits are 10, so byte 8 lies between 0x80 and 0xBF.
        EXPECT_EQ(uuid[8] >> 6, 2);
    }
}

}  // namespace
}  // namespace vopa::platform
