/*
 * Checks where the event log goes and how its file is opened, on a real file system under a
 * temporary TMPDIR. Paths come from GetTempSubfolderPath and are handed to RtcEventLogCollector,
 * and the tests then look at content, permission bits and links.
 */
#include "peer/rtc_event_log_collector.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "peer/temp_subfolder_path.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

mode_t Mode(const std::string& path) {
    // lstat describes a link itself and not its target; the mask keeps the permission bits alone.
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 0777;
}

// Member order matters: temp must exist before TMPDIR and userFolder are built from its path, and
// it is destroyed after them.
class RtcEventLogFileTest : public ::testing::Test {
protected:
    platform::testing::ScopedTempDir temp;
    platform::testing::ScopedEnvironment tmpdir{"TMPDIR", temp.path()};
    const std::string userFolder = temp.path() + "/vopa-" + std::to_string(::geteuid());
};

TEST_F(RtcEventLogFileTest, PathLivesInAnOwnerOnlyFolderOfTheUser) {
    const std::string path = GetTempSubfolderPath("pc2stats", "rtcevents.log");
    EXPECT_EQ(path, userFolder + "/pc2stats/rtcevents.log");
    EXPECT_EQ(Mode(userFolder), 0700u);
    EXPECT_EQ(Mode(userFolder + "/pc2stats"), 0700u);
    // An existing folder is used again.
    EXPECT_EQ(GetTempSubfolderPath("pc2stats", ""), userFolder + "/pc2stats");
}

TEST_F(RtcEventLogFileTest, NoPathWhenTheUserFolderIsALink) {
    std::filesystem::create_directory(temp.Child("elsewhere"));
    std::filesystem::create_directory_symlink(temp.Child("elsewhere"), userFolder);
    EXPECT_EQ(GetTempSubfolderPath("pc2stats", "rtcevents.log"), "");
}

TEST_F(RtcEventLogFileTest, CollectorWritesAnOwnerOnlyFileFromItsStart) {
    const std::string path = GetTempSubfolderPath("pc2stats", "rtcevents.log");
    // The temporary stream closes at the end of this statement. Its 20 characters would show
    // behind "abc" if Open did not truncate.
    std::ofstream(path) << "an older, longer log";
    {
        RtcEventLogCollector collector;
        ASSERT_TRUE(collector.Open(path));
        collector.Write("abc", 3);
        collector.Flush();
        // Read while the collector still has the file open, so the bytes are there because of
        // Flush, not fclose.
        EXPECT_EQ(Content(path), "abc");
    }
    // The first file got its mode from ofstream. Removing it makes Open create the file, so the
    // mode checked below is the collector's own.
    std::filesystem::remove(path);
    RtcEventLogCollector collector;
    ASSERT_TRUE(collector.Open(path));
    EXPECT_EQ(Mode(path), 0600u);
}

TEST_F(RtcEventLogFileTest, CollectorNeverWritesThroughALink) {
    const std::string path = GetTempSubfolderPath("pc2stats", "rtcevents.log");
    const std::string victim = temp.WriteFile("victim", "keep me");
    std::filesystem::create_symlink(victim, path);
    RtcEventLogCollector collector;
    EXPECT_FALSE(collector.Open(path));
    // After the refused Open there is no file, so these calls must do nothing.
    collector.Write("abc", 3);
    collector.Flush();
    EXPECT_TRUE(collector.IsActive());
    EXPECT_EQ(Content(victim), "keep me");
}

}  // namespace
}  // namespace vopa
