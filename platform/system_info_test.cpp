#include "platform/system_info.h"

#include <gtest/gtest.h>

namespace vopa::platform {
namespace {

TEST(OsReleaseValueTest, ReadsPlainAndQuotedValues) {
    const std::string text =
        "NAME=\"Fedora Linux\"\n"
        "VARIANT_ID=server\n"
        "PRETTY_NAME='Say \\\"hi\\\"'\n"
        "VARIANT=\"Server Edition\"\n";
    EXPECT_EQ(OsReleaseValue(text, "VARIANT_ID"), "server");
    EXPECT_EQ(OsReleaseValue(text, "NAME"), "Fedora Linux");
    EXPECT_EQ(OsReleaseValue(text, "PRETTY_NAME"), "Say \"hi\"");
    // A key is matched whole, not as the start of a longer one.
    EXPECT_EQ(OsReleaseValue(text, "VARIANT"), "Server Edition");
    EXPECT_EQ(OsReleaseValue(text, "ID"), "");
}

TEST(SystemInfoTest, ReadsTheRunningSystem) {
    EXPECT_FALSE(KernelRelease().empty());
    EXPECT_FALSE(HostName().empty());
}

}  // namespace
}  // namespace vopa::platform
