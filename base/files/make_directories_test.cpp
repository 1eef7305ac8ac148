/*
 * Runs MakeDirectories against real folders in a temporary directory and checks the permission
 * mapping with plain numbers.
 */
#include "base/files/make_directories.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/testing/file_status.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using platform::testing::ModeOf;
using platform::testing::ScopedTempDir;

TEST(MakeDirectoriesTest, MakesMissingParentsOwnerOnly) {
    ScopedTempDir dir;
    const std::string nested = dir.Child("a/b/c");
    EXPECT_TRUE(MakeDirectories(nested, 7));
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    // Parents get the set too, not just the last folder: no bits for group or others.
    EXPECT_EQ(ModeOf(dir.Child("a")) & 077, 0u);
    EXPECT_EQ(ModeOf(nested) & 077, 0u);
    // Existing folders, and no folder at all, are fine.
    EXPECT_TRUE(MakeDirectories(nested, 7));
    EXPECT_TRUE(MakeDirectories("", 7));
}

TEST(MakeDirectoriesTest, FailsWhereAFileStandsForAFolder) {
    ScopedTempDir dir;
    dir.WriteFile("plain");
    EXPECT_FALSE(MakeDirectories(dir.Child("plain"), 7));
    // The climb passes "plain/logs" and stops at "plain", a file, whose false travels back down.
    EXPECT_FALSE(MakeDirectories(dir.Child("plain/logs/deeper"), 7));
}

TEST(PermissionSetToModeTest, LowestGroupIsTheOwner) {
    EXPECT_EQ(PermissionSetToMode(7), 0700u);
    EXPECT_EQ(PermissionSetToMode(3), 0600u);
    EXPECT_EQ(PermissionSetToMode(1), 0400u);
    EXPECT_EQ(PermissionSetToMode(4), 0100u);
    EXPECT_EQ(PermissionSetToMode(0777), 0777u);
    // Read for owner and group gives 4 and 4, read and write for others 6.
    EXPECT_EQ(PermissionSetToMode(1 | (1 << 3) | (3 << 6)), 0446u);
}

}  // namespace
}  // namespace vopa
