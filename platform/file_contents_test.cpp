/*
 * Checks whole-file reads on large, empty, missing and folder paths.
 */
#include "platform/file_contents.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/scoped_temp_dir.h"

namespace vopa::platform {
namespace {

using testing::ScopedTempDir;

TEST(ReadFileContentsTest, ReadsEveryByteOfAFile) {
    ScopedTempDir dir;
    // More than three 64 KiB buffers (196,608 bytes), so it takes several reads; the leading null
    // byte would expose any handling as a C string.
    std::string bytes(200'000, 'x');
    bytes[0] = '\0';
    bytes.back() = '\n';
    EXPECT_EQ(ReadFileContents(dir.WriteFile("big.bin", bytes)), bytes);
    // An empty file gives an empty string, not a missing value.
    EXPECT_EQ(ReadFileContents(dir.WriteFile("empty.txt")), "");
}

TEST(ReadFileContentsTest, FailsForAMissingFileAndForAFolder) {
    ScopedTempDir dir;
    EXPECT_FALSE(ReadFileContents(dir.Child("missing")).has_value());
    EXPECT_FALSE(ReadFileContents(dir.path()).has_value());
}

}  // namespace
}  // namespace vopa::platform
