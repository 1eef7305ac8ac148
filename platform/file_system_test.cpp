#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/testing/scoped_temp_dir.h"

namespace vopa::platform {
namespace {

using testing::ReadWholeFile;
using testing::ScopedTempDir;

unsigned ModeOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

std::size_t EntryCount(const std::string& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(ReplaceFileContentTest, WritesNewAndReplacesOldFilesWithTheGivenMode) {
    ScopedTempDir dir;
    const std::string path = dir.Child("entry.desktop");
    ASSERT_EQ(ReplaceFileContent(path, "first", 0644), 0);
    EXPECT_EQ(ReadWholeFile(path), "first");
    EXPECT_EQ(ModeOf(path), 0644u);

    dir.WriteFile("entry.desktop", "a much longer old content");
    ASSERT_EQ(ReplaceFileContent(path, "second", 0600), 0);
    EXPECT_EQ(ReadWholeFile(path), "second");
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(ReplaceFileContentTest, LeavesNothingBehindWhenItFails) {
    ScopedTempDir dir;
    EXPECT_EQ(ReplaceFileContent(dir.Child("missing/entry"), "x", 0644), ENOENT);
    // A folder where the file should be: the rename fails.
    std::filesystem::create_directory(dir.Child("taken"));
    EXPECT_NE(ReplaceFileContent(dir.Child("taken"), "x", 0644), 0);
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(StatPathTest, TellsFoldersAndRegularFiles) {
    ScopedTempDir dir;
    const auto folder = StatPath(dir.path());
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->isDirectory);
    EXPECT_FALSE(folder->isRegularFile);
    const auto file = StatPath(dir.WriteFile("a", "abc"));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isRegularFile);
    EXPECT_EQ(file->size, 3);
    EXPECT_FALSE(StatPath(dir.Child("missing")));
}

}  // namespace
}  // namespace vopa::platform
