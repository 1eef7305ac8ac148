/*
 * Checks that a folder, a regular file and a missing path are told apart.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include "platform/testing/scoped_temp_dir.h"

namespace vopa::platform {
namespace {

using testing::ScopedTempDir;

TEST(StatPathTest, TellsFoldersAndRegularFiles) {
    ScopedTempDir dir;
    const auto folder = StatPath(dir.path());
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->isDirectory);
    EXPECT_FALSE(folder->isRegularFile);
    const auto file = StatPath(dir.WriteFile("a", "abc"));
    // Stops the test here, since the checks below dereference the result.
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isRegularFile);
    EXPECT_EQ(file->size, 3);
    EXPECT_FALSE(StatPath(dir.Child("missing")));
}

}  // namespace
}  // namespace vopa::platform
