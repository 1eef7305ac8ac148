/*
 * Writes log files into a temporary folder, sets their modification times and compares what
 * ReadLatestLog returns. The times are set by hand because the choice of file rests on them, not
 * on the dates in the names.
 */
#include "base/logging/latest_log.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/file_status.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using platform::testing::ScopedTempDir;
using platform::testing::SetModified;

// Letters that cycle every 26 bytes, so a tail cut one byte off doesn't compare equal.
std::string Pattern(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

class ReadLatestLogTest : public ::testing::Test {
protected:
    void Write(const std::string& name, const std::string& content, int64_t modified = 1'700'000'000) {
        const std::string path = dir_.WriteFile(name, content);
        SetModified(path, modified);
    }

    std::string Read(const std::string& prefix = "Viewer") const { return ReadLatestLog(dir_.path(), prefix, "log"); }

    const ScopedTempDir dir_;
};

TEST_F(ReadLatestLogTest, ReadsASmallFileWhole) {
    Write("Viewer_2024_03_04.log", Pattern(100));
    EXPECT_EQ(Read(), Pattern(100));
}

TEST_F(ReadLatestLogTest, ReadsOnlyTheLast16KiB) {
    // Exactly the limit is still returned whole; 20,000 bytes lose their first 3,616.
    Write("Viewer_2024_03_04.log", Pattern(kLogTailBytes));
    EXPECT_EQ(Read(), Pattern(kLogTailBytes));
    Write("Viewer_2024_03_04.log", Pattern(20'000));
    EXPECT_EQ(Read(), Pattern(20'000).substr(20'000 - kLogTailBytes));
}

TEST_F(ReadLatestLogTest, TakesTheLastModifiedWhateverTheCaseOfItsName) {
    Write("Viewer_2024_03_04.log", "older", 1'700'000'000);
    Write("viewer_2024_03_05.LOG", "newer", 1'700'086'400);
    // These two are newer than the expected file, so only the extension and prefix checks keep
    // them out.
    Write("Viewer_2024_03_06.txt", "other extension", 1'700'172'800);
    Write("Agent_2024_03_06.log", "other prefix", 1'700'172'800);
    EXPECT_EQ(Read(), "newer");
}

TEST_F(ReadLatestLogTest, NoMatchingFileOrFolderIsNotAvailable) {
    Write("Viewer_2024_03_04.log", "viewer");
    EXPECT_EQ(Read("Agent"), "Not available");
    EXPECT_EQ(ReadLatestLog(dir_.Child("missing"), "Viewer", "log"), "Not available");
}

TEST_F(ReadLatestLogTest, AnEmptyNewestFileGivesAnEmptyText) {
    Write("Viewer_2024_03_04.log", "older", 1'700'000'000);
    // An empty file is still the newest: its empty text is returned, not "Not available" or the
    // older content.
    Write("Viewer_2024_03_05.log", "", 1'700'086'400);
    EXPECT_EQ(Read(), "");
}

}  // namespace
}  // namespace vopa
