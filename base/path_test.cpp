/*
 * Pins down that PathJoin adds its separator blindly: one already ending the folder is doubled,
 * and backslashes are left as they are.
 */
#include "base/path.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

TEST(PathJoinTest, InsertsExactlyOneSeparatorWhateverThePartsAre) {
    EXPECT_EQ(PathJoin("/var/log", "app.log"), "/var/log/app.log");
    EXPECT_EQ(PathJoin("/var/log/", "app.log"), "/var/log//app.log");
    EXPECT_EQ(PathJoin("", "app.log"), "/app.log");
    EXPECT_EQ(PathJoin("logs", ""), "logs/");
    EXPECT_EQ(PathJoin("C:\\Logs", "app.log"), "C:\\Logs/app.log");
}

}  // namespace
}  // namespace vopa
