/*
 * Checks the order in which environment variables decide the local data folder, and the trailing
 * separator of the temporary folder. The first is a table of cases run through one parameterized
 * test, the second a few values in sequence.
 */
#include "platform/user_folders.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/testing/scoped_environment.h"

namespace vopa::platform {
namespace {

using Value = std::optional<std::string>;
using testing::ScopedEnvironment;

// nullopt is the case without a value, kept apart from an empty string because both have to lead
// to the next fallback.
struct FolderCase {
    const char* label;
    Value localAppData;
    Value xdgDataHome;
    Value home;
    std::string expected;
};

// GoogleTest finds this through argument-dependent lookup and names a failing case by its label.
void PrintTo(const FolderCase& value, std::ostream* out) { *out << value.label; }

class LocalAppDataFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(LocalAppDataFolderTest, FallsBackInOrder) {
    // Each case sets all three variables, so the environment the tests are started from cannot
    // decide the result. The guards last until the end of the body, past the call under test.
    const ScopedEnvironment localAppData("LOCALAPPDATA", GetParam().localAppData);
    const ScopedEnvironment xdgDataHome("XDG_DATA_HOME", GetParam().xdgDataHome);
    const ScopedEnvironment home("HOME", GetParam().home);
    EXPECT_EQ(LocalAppDataFolder(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, LocalAppDataFolderTest,
    ::testing::Values(FolderCase{"LOCALAPPDATA first", "/data/local", "/xdg", "/home/u", "/data/local"},
                      FolderCase{"empty LOCALAPPDATA is unset", "", "/xdg", "/home/u", "/xdg"},
                      FolderCase{"relative XDG_DATA_HOME is ignored", std::nullopt, "xdg", "/home/u",
                                 "/home/u/.local/share"},
                      FolderCase{"home", std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share"},
                      FolderCase{"nothing known", std::nullopt, std::nullopt, std::nullopt, ""}));

TEST(TemporaryFolderTest, EndsWithOneSeparator) {
    {
        // The inner scopes end each guard before the next one takes over the same variable.
        const ScopedEnvironment tmpdir("TMPDIR", std::nullopt);
        EXPECT_EQ(TemporaryFolder(), "/tmp/");
    }
    {
        const ScopedEnvironment tmpdir("TMPDIR", "/var/tmp/");
        EXPECT_EQ(TemporaryFolder(), "/var/tmp/");
    }
    const ScopedEnvironment tmpdir("TMPDIR", "/scratch");
    EXPECT_EQ(TemporaryFolder(), "/scratch/");
}

}  // namespace
}  // namespace vopa::platform
