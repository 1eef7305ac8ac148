/*
 * Runs the file helpers against real files in a temporary folder. The read tests cover sizes,
 * limits and file types, and the replace tests cover content, mode, cleanup of old temporary files
 * and failure. Counting the folder's entries shows whether a save left something behind.
 */
#include "platform/owner_only_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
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

// Turns any error into nullopt, so an empty file, which gives "", stays distinct from a failed
// read.
std::optional<std::string> Read(const std::string& path) {
    std::string content;
    if (ReadWholeFile(path, &content) != 0) return std::nullopt;
    return content;
}

TEST(ReadWholeFileTest, ReadsEveryByteOfAFile) {
    ScopedTempDir dir;
    // Larger than twelve of the reader's 16384-byte buffers, so the loop must join several reads.
    // The leading NUL shows that the content is not treated as a C string.
    std::string bytes(200'000, 'x');
    bytes[0] = '\0';
    bytes.back() = '\n';
    EXPECT_EQ(Read(dir.WriteFile("big.bin", bytes)), bytes);
    EXPECT_EQ(Read(dir.WriteFile("empty.txt")), "");
}

TEST(ReadWholeFileTest, FailsForAMissingFileAndForAFolder) {
    ScopedTempDir dir;
    EXPECT_FALSE(Read(dir.Child("missing")).has_value());
    // Opening a folder for reading succeeds; it is the read that fails, with EISDIR.
    EXPECT_FALSE(Read(dir.path()).has_value());
}

TEST(ReadRegularFileTest, ReadsOnlyRegularFilesUpToTheLimit) {
    ScopedTempDir dir;
    const std::string fifo = dir.Child("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        int error;
        std::string content;
    };
    // The limit is 8 bytes: "full" meets it exactly and still passes, while "large" is one byte
    // over.
    const Case cases[] = {
        {dir.WriteFile("small", "abc"), 0, "abc"},
        {dir.WriteFile("full", std::string(8, 'x')), 0, std::string(8, 'x')},
        {dir.WriteFile("empty"), 0, ""},
        {dir.WriteFile("large", std::string(9, 'x')), EFBIG, "<untouched>"},
        {dir.Child("missing"), ENOENT, "<untouched>"},
        {dir.path(), EINVAL, "<untouched>"},
        // Never waits for a writer.
        {fifo, EINVAL, "<untouched>"},
        {"/dev/zero", EINVAL, "<untouched>"},
    };
    for (const Case& c : cases) {
        // The marker proves that a failed read leaves the caller's string as it was.
        std::string content = "<untouched>";
        EXPECT_EQ(ReadRegularFile(c.path, 8, &content), c.error) << c.path;
        EXPECT_EQ(content, c.content) << c.path;
    }
}

TEST(ReplaceFileAtomicallyTest, WritesNewAndReplacesOldFilesWithTheGivenMode) {
    ScopedTempDir dir;
    const std::string path = dir.Child("entry.desktop");
    ASSERT_EQ(ReplaceFileAtomically(path, "first", 0644), 0);
    EXPECT_EQ(testing::ReadWholeFile(path), "first");
    EXPECT_EQ(ModeOf(path), 0644u);

    // The old text is longer than "second", so writing over it in place without truncating would
    // leave a visible tail.
    dir.WriteFile("entry.desktop", "a much longer old content");
    ASSERT_EQ(ReplaceFileAtomically(path, "second", 0600), 0);
    EXPECT_EQ(testing::ReadWholeFile(path), "second");
    EXPECT_EQ(ModeOf(path), 0600u);
    // One entry means that both saves renamed their temporary file away.
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(ReplaceFileAtomicallyTest, RemovesOnlyItsOwnStaleTemporaryFiles) {
    ScopedTempDir dir;
    const std::string path = dir.Child("entry.json");
    // Two minutes is past the 60-second limit, so age alone would allow the removal of these
    // files.
    const auto writtenMinutesAgo = [&](const std::string& name) {
        const std::string planted = dir.WriteFile(name, "left over");
        std::filesystem::last_write_time(planted,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
    };
    writtenMinutesAgo("entry.json.a1B2c3");
    dir.WriteFile("entry.json.Fresh1", "a save still running");
    // Each name fails in one way: a suffix of five characters, one of seven, a hyphen in it,
    // another file's name, no dot before the suffix, and an extra letter in front.
    for (const char* other : {"entry.json.a1B2c", "entry.json.a1B2c3d", "entry.json.a-B2c3", "other.json.a1B2c3",
                              "entry.jsonXa1B2c3", "xentry.json.a1B2c3"}) {
        writtenMinutesAgo(other);
    }
    // "folder" has six letters, so this name passes the suffix check; it stays only because it is
    // not a regular file.
    std::filesystem::create_directory(dir.Child("entry.json.folder"));
    std::filesystem::last_write_time(dir.Child("entry.json.folder"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));

    ASSERT_EQ(ReplaceFileAtomically(path, "new", 0600), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Child("entry.json.a1B2c3")));
    EXPECT_EQ(testing::ReadWholeFile(dir.Child("entry.json.Fresh1")), "a save still running");
    EXPECT_EQ(EntryCount(dir.path()), 9u);  // the target, the fresh file, the six others and the folder
}

TEST(ReplaceFileAtomicallyTest, LeavesNothingBehindWhenItFails) {
    ScopedTempDir dir;
    // The parent folder is missing, so already creating the temporary file fails.
    EXPECT_EQ(ReplaceFileAtomically(dir.Child("missing/entry"), "x", 0644), ENOENT);
    // A folder where the file should be: the rename fails.
    std::filesystem::create_directory(dir.Child("taken"));
    // Here the temporary file is written in full before the rename fails, so this case tests its
    // removal.
    EXPECT_NE(ReplaceFileAtomically(dir.Child("taken"), "x", 0644), 0);
    EXPECT_EQ(EntryCount(dir.path()), 1u);
}

}  // namespace
}  // namespace vopa::platform
