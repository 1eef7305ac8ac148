/*
 * Runs CreateLogBundle on a small log tree, with TMPDIR pointing into a scratch folder so that the
 * bundles land where the tests can look at them. The archive is read back with the unzip program,
 * independently of the code that wrote it.
 */
#include "base/diagnostics/log_bundle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/testing/instance_capture.h"
#include "platform/testing/file_status.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using platform::testing::FileNames;
using platform::testing::RunProgram;
using platform::testing::ScopedEnvironment;
using platform::testing::ScopedTempDir;

class CreateLogBundleTest : public ::testing::Test {
protected:
    // Declared first because the two members below take their paths from it.
    const ScopedTempDir dir_;
    const ScopedEnvironment tmpdir_{"TMPDIR", dir_.Child("tmp")};
    const std::string logs_ = dir_.Child("Logs");

    void SetUp() override {
        // TMPDIR already names this folder, but it has to exist before a bundle can be made in it.
        std::filesystem::create_directories(dir_.Child("tmp"));
        std::filesystem::create_directories(logs_ + "/crashdumps");
        dir_.WriteFile("Logs/Viewer_2024_03_05.log", "viewer\n");
        dir_.WriteFile("Logs/crashdumps/a.dmp", "dump");
    }
};

TEST_F(CreateLogBundleTest, ArchivesTheLogFolderIntoANewOwnerOnlyFolder) {
    std::string folder;
    ASSERT_TRUE(CreateLogBundle(logs_, folder));
    EXPECT_EQ(std::filesystem::path(folder).parent_path(), dir_.Child("tmp"));
    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the permissions.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(FileNames(folder), std::vector<std::string>{"VopaDesktopWindowsLogs.zip"});

    // With -Z1 unzip prints nothing but the entry names, one on a line.
    const auto listed = RunProgram({"unzip", "-Z1", folder + "/VopaDesktopWindowsLogs.zip"});
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->exitCode, 0);
    std::vector<std::string> entries;
    std::istringstream lines(listed->output);
    for (std::string line; std::getline(lines, line);) entries.push_back(line);
    // Folders are read in no fixed order, so the names are sorted before the comparison.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"Viewer_2024_03_05.log", "crashdumps/", "crashdumps/a.dmp"}));
}

TEST_F(CreateLogBundleTest, EachBundleHasItsOwnFolder) {
    std::string first;
    std::string second;
    ASSERT_TRUE(CreateLogBundle(logs_, first));
    ASSERT_TRUE(CreateLogBundle(logs_, second));
    EXPECT_NE(first, second);
}

TEST_F(CreateLogBundleTest, NoTemporaryFolderNoBundle) {
    const testing::InstanceCapture capture;
    // Overrides the fixture's TMPDIR with the path of a regular file, in which no folder can be
    // created.
    const ScopedEnvironment notAFolder("TMPDIR", dir_.WriteFile("plain file"));
    std::string folder = "unchanged";
    EXPECT_FALSE(CreateLogBundle(logs_, folder));
    EXPECT_EQ(folder, "unchanged");
}

}  // namespace
}  // namespace vopa
