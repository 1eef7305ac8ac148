/*
 * Checks the folder paths by steering the environment variables they derive from, and checks that
 * the crash dump folder really appears on disk. The application name is process-wide state, so the
 * fixture sets it for each test and puts the old one back.
 */
#include "base/logging/log_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/process.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using platform::testing::ScopedEnvironment;
using platform::testing::ScopedTempDir;

class LogDirectoryTest : public ::testing::Test {
protected:
    LogDirectoryTest() { SetApplicationName("Client"); }
    ~LogDirectoryTest() override { SetApplicationName(previousName_); }

    // Members are initialised before the constructor body runs, so this holds the name from before
    // "Client" was set.
    const std::string previousName_ = ApplicationName();
    const ScopedTempDir dir_;
};

TEST_F(LogDirectoryTest, PerUserFolderIsUnderLocalAppData) {
    const ScopedEnvironment localAppData("LOCALAPPDATA", "/home/u/AppData/Local");
    EXPECT_EQ(LogDirectoryPath(false), "/home/u/AppData/Local/Vopa Desktop/Client/Logs");
    EXPECT_EQ(LogDirectory(), QString("/home/u/AppData/Local/Vopa Desktop/Client/Logs"));
}

TEST_F(LogDirectoryTest, WithoutAnyUserFolderTheTemporaryFolderStandsIn) {
    // The data folder could come from any of these three variables, so all of them have to go
    // before the temporary folder is used.
    const ScopedEnvironment localAppData("LOCALAPPDATA", std::nullopt);
    const ScopedEnvironment xdgDataHome("XDG_DATA_HOME", std::nullopt);
    const ScopedEnvironment home("HOME", std::nullopt);
    const ScopedEnvironment tmpdir("TMPDIR", "/scratch");
    // The double slash is expected: the temporary folder brings its own trailing separator and the
    // path is not normalised.
    EXPECT_EQ(LogDirectoryPath(false), "/scratch//Vopa Desktop/Client/Logs");
}

TEST_F(LogDirectoryTest, BesideTheProgramIsTheLogsFolderNextToItsFolder) {
    const std::filesystem::path program = platform::ExecutablePath();
    // An empty program path would select the temporary folder instead, and the comparison below
    // would mean nothing.
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(LogDirectoryPath(true), program.parent_path().string() + "/../Logs");
}

TEST_F(LogDirectoryTest, CrashDumpFolderIsMadeWithItsParents) {
    const ScopedEnvironment localAppData("LOCALAPPDATA", dir_.Child("not/there/yet"));
    const std::string expected = dir_.Child("not/there/yet/Vopa Desktop/Client/Logs/crashdumps");
    EXPECT_EQ(CrashDumpDirectory().toStdString(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    // The second call finds the folder already there and must still return the same path.
    EXPECT_EQ(CrashDumpDirectoryFor(0).toStdString(), expected);
}

TEST_F(LogDirectoryTest, CrashDumpFolderThatCannotBeMadeStillGivesItsPath) {
    // A regular file takes the place of the data folder, so no folder can be made beneath it.
    const ScopedEnvironment localAppData("LOCALAPPDATA", dir_.WriteFile("a file"));
    EXPECT_EQ(CrashDumpDirectory().toStdString(), dir_.Child("a file/Vopa Desktop/Client/Logs/crashdumps"));
}

}  // namespace
}  // namespace vopa
