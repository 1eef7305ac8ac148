/*
 * Archives a scratch log folder and has two other programs judge the result: Python's zipfile
 * lists names, methods, times and data, and unzip tests the entries. Modification times are set by
 * hand and the time zone is fixed, so the listing can be compared as exact text. The error tests
 * capture the log and check what was reported.
 */
#include "base/diagnostics/zip_directory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/files/zip_archive.h"
#include "base/logging/log_level.h"
#include "base/testing/instance_capture.h"
#include "base/testing/scoped_time_zone.h"
#include "platform/testing/file_status.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using ::testing::HasSubstr;
using platform::testing::RunProgram;
using platform::testing::ScopedTempDir;
using platform::testing::SetModified;
using testing::ScopedTimeZone;

// 2024-03-05 12:34:56 UTC.
constexpr int64_t kModified = 1709642096;

// One line per entry as Python's zipfile reads it: name, method (8 is
// deflate), date and time, and the entry's data; the archive's own check
// comes last.
constexpr char kListEntries[] = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    for info in sorted(archive.infolist(), key=lambda i: i.filename):
        data = archive.read(info).decode()
        print(info.filename, info.compress_type if not info.is_dir() else 'dir',
              '%04d-%02d-%02d %02d:%02d:%02d' % info.date_time, repr(data))
    print('bad entry:', archive.testzip())
)";

// Holds the log folder and the archive side by side in one scratch folder; the archive lies
// outside the folder being walked, so it can never become an entry of itself.
class ZipAddDirectoryTest : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::string& content) {
        const std::string path = dir_.WriteFile("logs/" + name, content);
        // Set after the content is written, because writing changes the modification time.
        SetModified(path, kModified);
    }

    // Archives the log folder below `prefix` and returns what Python reads.
    std::string Archive(const std::string& prefix = "", bool* result = nullptr) {
        ZipArchive archive;
        // EXPECT rather than ASSERT, since the ASSERT macros can only be used in functions that
        // return void.
        EXPECT_TRUE(archive.Open(zipPath_));
        const bool added = ZipAddDirectory(archive, prefix, folder_);
        if (result) *result = added;
        // Finalizing must come before Python runs, as a ZIP reader needs the directory at the end
        // of the file.
        EXPECT_TRUE(archive.Finalize());
        const auto listed = RunProgram({"python3", "-c", kListEntries, zipPath_});
        // A failed run yields a text that no test expects, so the comparison fails with a readable
        // message.
        return listed && listed->exitCode == 0 ? listed->output : "(python failed)";
    }

    // unzip's own test of every entry; it calls an archive without entries
    // an error.
    void ExpectUnzipFindsNoError() const {
        const auto tested = RunProgram({"unzip", "-t", zipPath_});
        ASSERT_TRUE(tested);
        EXPECT_EQ(tested->exitCode, 0) << tested->output;
        EXPECT_THAT(tested->output, HasSubstr("No errors detected"));
    }

    // ZIP entries carry a date and time without a zone; kModified reads as 12:34:56 only in UTC.
    const ScopedTimeZone utc_{"UTC0"};
    const ScopedTempDir dir_;
    const std::string folder_ = dir_.Child("logs");
    const std::string zipPath_ = dir_.Child("VopaDesktopWindowsLogs.zip");

    void SetUp() override { std::filesystem::create_directories(folder_); }
};

// The listing consists of Python's closing check alone. unzip is not asked here, since it reports
// an archive without entries as an error.
TEST_F(ZipAddDirectoryTest, AnEmptyFolderGivesNoEntry) {
    bool result = false;
    EXPECT_EQ(Archive("", &result), "bad entry: None\n");
    EXPECT_TRUE(result);
}

TEST_F(ZipAddDirectoryTest, FilesAndSubfoldersAreDeflatedWithTheirTimes) {
    Write("Viewer_2024_03_05.log", std::string(1000, 'v'));
    std::filesystem::create_directories(folder_ + "/crashdumps");
    Write("crashdumps/a.dmp", "dump");
    // Creating a.dmp changed the folder's own modification time, so this has to come after the
    // file is written.
    SetModified(folder_ + "/crashdumps", kModified);
    const std::string thousandV = "'" + std::string(1000, 'v') + "'";
    // Python sorts by character code, which puts the capital "V" before "crashdumps/".
    EXPECT_EQ(Archive(),
              "Viewer_2024_03_05.log 8 2024-03-05 12:34:56 " + thousandV + "\n"
              "crashdumps/ dir 2024-03-05 12:34:56 ''\n"
              "crashdumps/a.dmp 8 2024-03-05 12:34:56 'dump'\n"
              "bad entry: None\n");
    ExpectUnzipFindsNoError();
}

TEST_F(ZipAddDirectoryTest, APrefixGetsItsOwnEntry) {
    Write("a.log", "a");
    // As with a subfolder, the time is set once the folder's contents are complete, because the
    // prefix entry takes it from the folder.
    SetModified(folder_, kModified);
    EXPECT_EQ(Archive("logs"),
              "logs/ dir 2024-03-05 12:34:56 ''\n"
              "logs/a.log 8 2024-03-05 12:34:56 'a'\n"
              "bad entry: None\n");
    ExpectUnzipFindsNoError();
}

// Uses two entries that are listed in the folder but cannot be archived as files, between two that
// can. The good ones must still arrive, and the result stays true.
TEST_F(ZipAddDirectoryTest, AFileThatCannotBeAddedIsSkippedAndReported) {
    Write("a.log", "a");
    Write("b.log", "b");
    const std::string dangling = folder_ + "/dangling.log";
    // The link's target does not exist, so the name is listed but there is nothing to read.
    ASSERT_EQ(symlink("missing-target", dangling.c_str()), 0);
    const std::string pipe = folder_ + "/pipe.log";
    // Nobody writes to this pipe, so a plain blocking open for reading would wait forever; the
    // test would then hang rather than fail.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

    const testing::InstanceCapture capture;
    bool result = false;
    EXPECT_EQ(Archive("", &result),
              "a.log 8 2024-03-05 12:34:56 'a'\n"
              "b.log 8 2024-03-05 12:34:56 'b'\n"
              "bad entry: None\n");
    EXPECT_TRUE(result);
    ExpectUnzipFindsNoError();

    std::vector<std::string> errors;
    for (const auto& entry : capture.entries()) {
        EXPECT_EQ(entry.component, "zip");
        EXPECT_EQ(entry.level, LogLevel::Error);
        errors.push_back(entry.text);
    }
    // The order of the reports follows the order in which the folder is read, which is not fixed.
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, (std::vector<std::string>{"Unable to add file: " + dangling, "Unable to add file: " + pipe}));
}

TEST_F(ZipAddDirectoryTest, APrefixEntryThatCannotBeAddedStopsTheWalk) {
    Write("a.log", "a");
    const testing::InstanceCapture capture;
    // Never opened, so adding the entry for "logs/" fails.
    ZipArchive notOpened;
    EXPECT_FALSE(ZipAddDirectory(notOpened, "logs", folder_));
    const auto entries = capture.entries();
    // Exactly one report shows that the walk stopped before a.log, which would have added one of
    // its own. It also guards the indexing below.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].component, "zip");
    EXPECT_EQ(entries[0].text, "Could not add directory entry into archive");
}

}  // namespace
}  // namespace vopa
