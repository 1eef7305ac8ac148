/*
 * Checks both path helpers on literal strings; the base name cases run as one parameterised test
 * over a table.
 */
#include "base/files/path.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vopa {
namespace {

// The expected strings hold "/" as the platform separator, so they fit only platforms where
// kPathSeparator is that.
TEST(PathJoinTest, InsertsExactlyOneSeparatorWhateverThePartsAre) {
    EXPECT_EQ(PathJoin("/var/log", "app.log"), "/var/log/app.log");
    // The folder's own slash stays, hence two in a row.
    EXPECT_EQ(PathJoin("/var/log/", "app.log"), "/var/log//app.log");
    EXPECT_EQ(PathJoin("", "app.log"), "/app.log");
    EXPECT_EQ(PathJoin("logs", ""), "logs/");
    EXPECT_EQ(PathJoin("C:\\Logs", "app.log"), "C:\\Logs/app.log");
}

struct BaseNameCase {
    const char* label;
    const char* path;
    const char* baseName;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case
// instead of raw bytes.
void PrintTo(const BaseNameCase& value, std::ostream* out) { *out << value.label; }

class FileBaseNameTest : public ::testing::TestWithParam<BaseNameCase> {};

TEST_P(FileBaseNameTest, TakesTheLastElement) { EXPECT_EQ(FileBaseName(GetParam().path), GetParam().baseName); }

INSTANTIATE_TEST_SUITE_P(
    Paths, FileBaseNameTest,
    ::testing::Values(BaseNameCase{"backslashes only", "C:\\logs\\a.cfg", "a.cfg"},
                      BaseNameCase{"a slash wins over a later backslash", "dir/sub\\x.cfg", "sub\\x.cfg"},
                      BaseNameCase{"no separator", "plain", "plain"},
                      BaseNameCase{"slashes", "/var/log/Viewer_2024_03_05.log", "Viewer_2024_03_05.log"},
                      BaseNameCase{"trailing slash", "/var/log/", ""}, BaseNameCase{"empty", "", ""}));

}  // namespace
}  // namespace vopa
