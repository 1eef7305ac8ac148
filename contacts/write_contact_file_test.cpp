/*
 * Runs WriteContactFile on real temporary folders and checks the return value, the content and the
 * folder's listing. The listing matters because a temporary file left beside the target would show
 * up there.
 */
#include "contacts/write_contact_file.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/file_status.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using ::testing::ElementsAre;
using platform::testing::FileNames;
using platform::testing::ReadWholeFile;
using platform::testing::ScopedTempDir;

TEST(WriteContactFileTest, WritesANewFileForTheUserAlone) {
    ScopedTempDir dir;
    const std::string path = dir.Child("Computer - Lab PC - id.vopa");
    ASSERT_EQ(WriteContactFile(path, "{}\n"), 0);
    EXPECT_EQ(ReadWholeFile(path), "{}\n");
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // The mask drops the file-type bits that st_mode also carries.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_THAT(FileNames(dir.path()), ElementsAre("Computer - Lab PC - id.vopa"));
}

// The old file is replaced, never rewritten in place: a reader that had it
// open (or a crash half way through the new text) still sees it whole.
TEST(WriteContactFileTest, ReplacesTheOldFileWithoutTouchingIt) {
    ScopedTempDir dir;
    const std::string old(10000, 'o');
    const std::string path = dir.WriteFile("c.vopa", old);
    // Opened before the write, this stream stays on the old file even after its name has passed to
    // the new one.
    std::ifstream reader(path, std::ios::binary);

    ASSERT_EQ(WriteContactFile(path, "new"), 0);
    EXPECT_EQ(ReadWholeFile(path), "new");
    // The first read comes only now, so a file truncated and rewritten in place would give "new"
    // here.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()), old);
    EXPECT_THAT(FileNames(dir.path()), ElementsAre("c.vopa"));
}

TEST(WriteContactFileTest, AFailedWriteLeavesWhatWasThere) {
    ScopedTempDir dir;
    // A file cannot be renamed over a directory, so the failure comes at the last step, when the
    // temporary file already exists and must be removed.
    std::filesystem::create_directory(dir.Child("taken.vopa"));
    EXPECT_NE(WriteContactFile(dir.Child("taken.vopa"), "text"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.Child("taken.vopa")));
    EXPECT_THAT(FileNames(dir.path()), ElementsAre("taken.vopa"));

    const std::string folderIsAFile = dir.WriteFile("Servers", "not a folder");
    // A regular file stands where the path needs a folder; the errno value must reach the caller
    // unchanged.
    EXPECT_EQ(WriteContactFile(folderIsAFile + "/c.vopa", "text"), ENOTDIR);
    EXPECT_EQ(ReadWholeFile(folderIsAFile), "not a folder");
}

}  // namespace
}  // namespace vopa
