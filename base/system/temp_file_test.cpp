/*
 * Points TMPDIR at a fresh folder for each test and checks the names, types and permissions of
 * what is created there. The last two tests replace TMPDIR with a value that cannot work and
 * compare the captured log lines, including the Linux error numbers.
 */
#include "base/system/temp_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/logging/log_level.h"
#include "base/testing/instance_capture.h"
#include "platform/file_system.h"
#include "platform/testing/file_status.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using ::testing::MatchesRegex;
using platform::testing::ModeOf;
using platform::testing::ScopedEnvironment;
using platform::testing::ScopedTempDir;

class TempFileTest : public ::testing::Test {
protected:
    // Declared before tmpdir_, whose initializer reads its path; members are built in declaration
    // order and destroyed in reverse.
    const ScopedTempDir dir_;
    const ScopedEnvironment tmpdir_{"TMPDIR", dir_.path()};
};

TEST_F(TempFileTest, TempDirectoryIsTmpdirWithATrailingSeparator) {
    EXPECT_EQ(TempDirectory(), dir_.path() + "/");
    {
        // A separator that is already there must not be doubled.
        const ScopedEnvironment withSeparator("TMPDIR", dir_.path() + "/");
        EXPECT_EQ(TempDirectory(), dir_.path() + "/");
    }
    const ScopedEnvironment unset("TMPDIR", std::nullopt);
    EXPECT_EQ(TempDirectory(), "/tmp/");
}

TEST_F(TempFileTest, TwoTempFilesAreDistinctEmptyAndOwnerOnly) {
    std::string first;
    std::string second;
    ASSERT_TRUE(MakeTempFile(first, "tmp"));
    ASSERT_TRUE(MakeTempFile(second, "rdp"));
    EXPECT_NE(first, second);
    for (const auto& path : {first, second}) {
        // MatchesRegex has to match the whole string, so extra characters before or after the name
        // would fail too.
        EXPECT_THAT(path, MatchesRegex(dir_.path() + "/vopa-[A-Za-z0-9]{6}\\.tmp"));
        const auto status = platform::StatPath(path);
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->isRegularFile);
        EXPECT_EQ(status->size, 0);
        // 0600 lets the owner read and write and gives group and others nothing.
        EXPECT_EQ(ModeOf(path), 0600u);
    }
}

TEST_F(TempFileTest, TempDirectoriesAreDistinctAndOwnerOnly) {
    std::string first;
    std::string second;
    ASSERT_TRUE(MakeTempDirectory(first));
    ASSERT_TRUE(MakeTempDirectory(second));
    EXPECT_NE(first, second);
    for (const auto& path : {first, second}) {
        EXPECT_THAT(path, MatchesRegex(dir_.path() + "/vopa-[A-Za-z0-9]{6}"));
        const auto status = platform::StatPath(path);
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->isDirectory);
        // A folder needs the execute bit to be entered, hence 0700 rather than the 0600 of a file.
        EXPECT_EQ(ModeOf(path), 0700u);
    }
}

TEST_F(TempFileTest, AFolderThatCannotHoldFilesIsAnErrorOnFstmp) {
    const testing::InstanceCapture capture;
    // A regular file where the folder should be.
    const ScopedEnvironment notAFolder("TMPDIR", dir_.WriteFile("plain file"));
    std::string path = "unchanged";
    EXPECT_FALSE(MakeTempFile(path, "tmp"));
    // The failed attempt has overwritten "unchanged" with the pattern, its X's not replaced.
    EXPECT_EQ(path, dir_.Child("plain file/vopa-XXXXXX.tmp"));
    // This call stores its own pattern in path, now ending in "vopa-XXXXXX". That is why the
    // expected file message below appends ".tmp" while the folder message uses path as it is.
    EXPECT_FALSE(MakeTempDirectory(path));

    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].component, "fstmp");
    EXPECT_EQ(entries[0].level, LogLevel::Error);
    // 20 is ENOTDIR on Linux: a component of the path is a regular file.
    EXPECT_EQ(entries[0].text, "CreateFile failed for temp file: path:" + path + ".tmp, error:20");
    EXPECT_EQ(entries[1].text, "CreateDirectory failed for temp folder: path:" + path + ", error:20");
}

TEST_F(TempFileTest, ATooLongFolderPathIsReportedAndMakesNoFile) {
    const testing::InstanceCapture capture;
    // 5001 characters exceed Linux's PATH_MAX of 4096 even before a file name is added.
    const ScopedEnvironment tooLong("TMPDIR", "/" + std::string(5000, 'a'));
    EXPECT_EQ(TempDirectory(), "");
    std::string path = "unchanged";
    EXPECT_FALSE(MakeTempFile(path, "tmp"));
    // MakeTempFile returns before it assigns path when there is no folder, unlike in the test
    // above.
    EXPECT_EQ(path, "unchanged");

    const auto entries = capture.entries();
    // One line comes from the direct TempDirectory call and one from the call inside MakeTempFile,
    // which adds none of its own.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].component, "fstmp");
    // 36 is ENAMETOOLONG on Linux.
    EXPECT_EQ(entries[0].text, "GetTempPath failed: 36");
}

}  // namespace
}  // namespace vopa
