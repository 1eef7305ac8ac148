/*
 * Exercises the directory reader together with the file system helpers on real temporary folders,
 * covering both what they find and how they fail.
 */
#include "platform/directory_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa::platform {
namespace {

using ::testing::UnorderedElementsAre;
using testing::ScopedTempDir;

TEST(DirectoryReaderTest, ListsEveryNameThenStops) {
    ScopedTempDir dir;
    dir.WriteFile("file.txt");
    ASSERT_TRUE(MakeDirectory(dir.Child("sub"), 0700));

    auto reader = DirectoryReader::Open(dir.path());
    ASSERT_NE(reader, nullptr);
    std::vector<std::string> names;
    while (auto name = reader->NextName()) names.push_back(*name);
    // Compared without order, because the file system decides in which order names come.
    EXPECT_THAT(names, UnorderedElementsAre(".", "..", "file.txt", "sub"));
    // Asking again after the end must still give nothing.
    EXPECT_FALSE(reader->NextName().has_value());
}

TEST(DirectoryReaderTest, CannotOpenAMissingFolderOrAFile) {
    ScopedTempDir dir;
    EXPECT_EQ(DirectoryReader::Open(dir.Child("missing")), nullptr);
    // A path that exists but is not a folder fails in opendir just as a missing one does.
    EXPECT_EQ(DirectoryReader::Open(dir.WriteFile("plain")), nullptr);
}

TEST(FileSystemTest, MakeDirectoryFailsWhereAFileIsAndStatTellsKinds) {
    ScopedTempDir dir;
    const auto file = dir.WriteFile("plain", "12345");
    // An existing entry of another kind is not replaced, and the file is still read below.
    EXPECT_FALSE(MakeDirectory(file, 0700));

    const auto status = StatPath(file);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->size, 5);
    EXPECT_FALSE(status->isDirectory);
    EXPECT_TRUE(StatPath(dir.path())->isDirectory);
    EXPECT_FALSE(StatPath(dir.Child("missing")).has_value());

    EXPECT_TRUE(RemoveFile(file));
    // The second removal fails because the name is already gone.
    EXPECT_FALSE(RemoveFile(file));
}

}  // namespace
}  // namespace vopa::platform
