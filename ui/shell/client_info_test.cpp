/*
 * Checks the message field by field, comparing what depends on the machine with the system
 * functions that supply it.
 */
#include "ui/shell/client_info.h"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "base/system/computer_name.h"
#include "base/system/os_version.h"

namespace vopa {
namespace {

TEST(ClientInfoTest, DescribesThisClientAndItsSystem) {
    const connect::ClientInfo info = MakeClientInfo();
    EXPECT_EQ(info.client_type(), 1);
    EXPECT_EQ(info.version(), "9.0.20");
    EXPECT_EQ(info.client_variant(), 3);
    ASSERT_TRUE(info.has_os_info());
    const OSVersion version = GetOSVersion();
    EXPECT_EQ(info.os_info().os_type(), 1);
    EXPECT_EQ(info.os_info().version(), fmt::format("{}.{}.{}", version.major, version.minor, version.build));
    // Presence is checked apart from the value, because an unset string field also reads as empty.
    EXPECT_TRUE(info.os_info().has_text_3());
    EXPECT_EQ(info.os_info().text_3(), "");
    EXPECT_EQ(info.os_info().computer_name(), LocalComputerName());
    EXPECT_TRUE(info.os_info().has_is_server());
    // MakeClientInfo does not set this field.
    EXPECT_FALSE(info.os_info().has_text_5());
}

}  // namespace
}  // namespace vopa
