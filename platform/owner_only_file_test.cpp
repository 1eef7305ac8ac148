#include "platform/owner_only_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/testing/file_status.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa::platform {
namespace {

using testing::ModeOf;
using testing::ScopedTempDir;

std::size_t EntryCount(const std::string& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

std::optional<std::string> Read(const std::string& path) {
    std::string content;
    if (ReadWholeFile(path, &content) != 0) return std::nullopt;
    return content;
}

TEST(ReadWholeFileTest, ReadsEveryByteOfAFile) {
    ScopedTempDir dir;
    std::string bytes(200'000, 'x');
    bytes[0] = '\0';
    bytes.back() = '\n';
    EXPECT_EQ(Read(dir.WriteFile("big.bin", bytes)), bytes);
    EXPECT_EQ(Read(dir.WriteFile("empty.txt")), "");
}

TEST(ReadWholeFileTest, FailsForAMissingFileAndForAFolder) {
    ScopedTempDir dir;
    EXPECT_FALSE(Read(dir.Child("missing")).has_value());
    EXPECT_FALSE(Read(dir.path()).has_value());
}

TEST(ReplaceFileAtomicallyTest, WritesNewAndReplacesOldFilesWithTheGivenMode) {
    ScopedTempDir dir;
    const std::string path = dir.Child("entry.desktop");
    ASSERT_EQ(ReplaceFileAtomically(path, "first", 0644), 0);
    EXPECT_EQ(testing::ReadWholeFile(path), "first");
    EXPECT_EQ(ModeOf(path), 0644u);

    dir.WriteFile("entry.desktop", "a much longer old content");
    ASSERT_EQ(ReplaceFileAtomically(path, "second", 0600), 0);
    EXPECT_EQ(testing::ReadWholeFile(path), "second");
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(ReplaceFileAtomicallyTest, LeavesNothingBehindWhenItFails) {
    ScopedTempDir dir;
    EXPECT_EQ(ReplaceFileAtomically(dir.Child("missing/entry"), "x", 0644), ENOENT);
    // A folder where the file should be: the rename fails.
    std::filesystem::create_directory(dir.Child("taken"));
    EXPECT_NE(ReplaceFileAtomically(dir.Child("taken"), "x", 0644), 0);
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

}  // namespace
}  // namespace vopa::platform
