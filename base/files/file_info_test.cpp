/*
 * Tests the name filter of ListFiles and the fields that FromPath fills in, using files with known
 * sizes and times. Access and modification times differ in each check, so swapping the two would
 * be noticed.
 */
#include "base/files/file_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/file_status.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using ::testing::UnorderedElementsAre;
using platform::testing::ScopedTempDir;
using platform::testing::SetFileTimes;

// Reduces the records to their names, so that the filter tests need not state sizes and times.
std::vector<std::string> Names(const std::vector<FileInfo>& files) {
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(file.name);
    return names;
}

TEST(ListFilesTest, MatchesPrefixAndExtensionInAnyCase) {
    ScopedTempDir dir;
    // The last three names miss the filter in different ways: "Viewer_1.txt" by its ending,
    // "Other_2024_03_05.log" by its start, and "Viewer_2.log.bak" because "log" is not at the end.
    for (const char* name : {"Viewer_2024_03_05.log", "viewer_2024_03_04.LOG", "VIEWER.Log", "Viewer_1.txt",
                             "Other_2024_03_05.log", "Viewer_2.log.bak"}) {
        dir.WriteFile(name);
    }
    EXPECT_THAT(Names(ListFiles(dir.path(), "Viewer", "log")),
                UnorderedElementsAre("Viewer_2024_03_05.log", "viewer_2024_03_04.LOG", "VIEWER.Log"));
    // Every name starts and ends with the empty string, so all six files come back.
    EXPECT_EQ(ListFiles(dir.path(), "", "").size(), 6u);
    EXPECT_THAT(Names(ListFiles(dir.path(), "other", "")), UnorderedElementsAre("Other_2024_03_05.log"));
}

TEST(ListFilesTest, ReportsSizeAndTimesInWholeSeconds) {
    ScopedTempDir dir;
    // The access time comes first in this call and the modification time second, as the checks
    // below show.
    SetFileTimes(dir.WriteFile("Viewer_a.log", "hello"), 1'700'000'100, 1'700'000'000);
    const auto files = ListFiles(dir.path(), "Viewer", "log");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].size, 5);
    EXPECT_EQ(files[0].modified, (TimeVal{1'700'000'000, 0}));
    EXPECT_EQ(files[0].accessed, (TimeVal{1'700'000'100, 0}));
}

// A folder that cannot be opened looks the same to the caller as an empty one.
TEST(ListFilesTest, AMissingFolderHasNoFiles) {
    ScopedTempDir dir;
    EXPECT_TRUE(ListFiles(dir.Child("missing"), "", "").empty());
}

TEST(FileInfoFromPathTest, ReadsNameSizeAndTimes) {
    ScopedTempDir dir;
    const std::string path = dir.WriteFile("ViewerLogger.cfg", "[]");
    // Past 4 GiB without writing it: a sparse file.
    std::filesystem::resize_file(path, (uintmax_t{5} << 30) + 3);
    // Has to follow the resize, which would otherwise set a new modification time.
    SetFileTimes(path, 1'700'000'100, 1'700'000'000);
    FileInfo info;
    ASSERT_TRUE(FileInfo::FromPath(path, info));
    EXPECT_EQ(info.name, "ViewerLogger.cfg");
    // 5368709123 bytes do not fit in 32 bits, so a size narrowed on the way would come out wrong.
    EXPECT_EQ(info.size, (int64_t{5} << 30) + 3);
    EXPECT_EQ(info.modified, (TimeVal{1'700'000'000, 0}));
    EXPECT_EQ(info.accessed, (TimeVal{1'700'000'100, 0}));
}

TEST(FileInfoFromPathTest, AMissingFileLeavesTheRecordAlone) {
    ScopedTempDir dir;
    // Filled with values unlike the defaults, so that a record reset on failure would show up.
    FileInfo info{"kept", 9, TimeVal{1, 0}, TimeVal{2, 0}};
    EXPECT_FALSE(FileInfo::FromPath(dir.Child("missing.cfg"), info));
    EXPECT_EQ(info.name, "kept");
    EXPECT_EQ(info.size, 9);
    EXPECT_EQ(info.modified, (TimeVal{1, 0}));
}

}  // namespace
}  // namespace vopa
