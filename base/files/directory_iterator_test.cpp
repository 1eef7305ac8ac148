/*
 * Exercises DirectoryIterator on scratch folders: the entries it yields, its behaviour after the
 * end, and folders that cannot be opened.
 */
#include "base/files/directory_iterator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using ::testing::UnorderedElementsAre;
using platform::testing::ScopedTempDir;

// Drains the iterator, leaving it at its end so that the caller can go on to test further calls.
std::vector<std::string> ListAll(DirectoryIterator& iterator) {
    std::vector<std::string> paths;
    for (std::string path; iterator.Next(path);) paths.push_back(path);
    return paths;
}

TEST(DirectoryIteratorTest, AnEmptyFolderYieldsNothingAgainAndAgain) {
    ScopedTempDir dir;
    DirectoryIterator iterator(dir.path());
    std::string path = "untouched";
    EXPECT_FALSE(iterator.Next(path));
    EXPECT_FALSE(iterator.Next(path));
    // A call that finds nothing must leave the caller's string as it was.
    EXPECT_EQ(path, "untouched");
}

TEST(DirectoryIteratorTest, YieldsFullPathsOfFilesAndFoldersThenStopsForGood) {
    ScopedTempDir dir;
    dir.WriteFile("file.log");
    // Only "." and ".." are left out, not every name that begins with a dot.
    dir.WriteFile(".hidden");
    std::filesystem::create_directory(dir.Child("sub"));

    DirectoryIterator iterator(dir.path());
    EXPECT_THAT(ListAll(iterator),
                UnorderedElementsAre(dir.Child("file.log"), dir.Child(".hidden"), dir.Child("sub")));
    std::string path;
    // The listing does not start over once it has ended.
    EXPECT_FALSE(iterator.Next(path));
}

TEST(DirectoryIteratorTest, AFolderThatCannotBeReadIsTriedAgainOnTheNextCall) {
    ScopedTempDir dir;
    const std::string folder = dir.Child("later");
    DirectoryIterator iterator(folder);
    std::string path;
    EXPECT_FALSE(iterator.Next(path));

    // The folder appears only after the first failed call, so the same iterator has to open it
    // now.
    std::filesystem::create_directory(folder);
    dir.WriteFile("later/a");
    EXPECT_TRUE(iterator.Next(path));
    EXPECT_EQ(path, folder + "/a");
}

TEST(DirectoryIteratorTest, AFileIsNoFolder) {
    ScopedTempDir dir;
    // WriteFile returns the path of the file it made, which is passed as if it were a folder.
    DirectoryIterator iterator(dir.WriteFile("plain"));
    std::string path;
    EXPECT_FALSE(iterator.Next(path));
}

}  // namespace
}  // namespace vopa
