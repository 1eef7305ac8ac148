/*
 * Checks properties of the name instead of a fixed value, because the result depends on the
 * machine running the test.
 */
#include "base/system/computer_name.h"

#include <gtest/gtest.h>

#include <string>

namespace vopa {
namespace {

TEST(LocalComputerNameTest, IsAShortLowerCaseName) {
    const std::string name = LocalComputerName();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name.find('.'), std::string::npos);
    for (const char c : name) EXPECT_FALSE(c >= 'A' && c <= 'Z') << name;
}

}  // namespace
}  // namespace vopa
