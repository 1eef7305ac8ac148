/*
 * Starts real system programs and checks what they leave behind or return. Touched files serve as
 * evidence of how arguments arrive, and of whether the call waited for the program to end.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/file_system.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/wait_for.h"

namespace vopa::platform {
namespace {

using testing::ScopedTempDir;
using testing::WaitFor;

TEST(StartProcessTest, PassesEachArgumentUnchangedWithoutAShell) {
    ScopedTempDir dir;
    // Texts a shell or a command line would change or split.
    const std::string first = dir.Child("two words \"quoted\" \\ $HOME;");
    // A shell would expand this to the names in the folder; here a file literally called "*" must
    // appear.
    const std::string second = dir.Child("*");
    ASSERT_EQ(StartProcess("/usr/bin/touch", {first, second}), 0);
    // StartProcess returns while touch may still be running, so the files are polled for.
    EXPECT_TRUE(WaitFor([&] { return StatPath(first) && StatPath(second); }));
}

TEST(StartProcessTest, ReportsAProgramThatCannotStart) {
    ScopedTempDir dir;
    EXPECT_EQ(StartProcess(dir.Child("missing"), {}), ENOENT);
    EXPECT_NE(StartProcess(dir.WriteFile("not-executable", "#!/bin/sh\n"), {}), 0);
}

TEST(RunProcessTest, WaitsAndGivesTheExitCode) {
    ScopedTempDir dir;
    const std::string target = dir.Child("made by touch");
    const auto touched = RunProcess("touch", {target});
    EXPECT_EQ(touched.startError, 0);
    EXPECT_EQ(touched.exitCode, 0);
    // Already there: the program has ended before RunProcess returned.
    EXPECT_TRUE(StatPath(target));

    EXPECT_EQ(RunProcess("false", {}).exitCode, 1);
    // The shell kills itself with SIGKILL, so it has no exit code to give.
    EXPECT_EQ(RunProcess("sh", {"-c", "kill -9 $$"}).exitCode, -1);
    EXPECT_EQ(RunProcess(dir.Child("missing"), {}).startError, ENOENT);
}

TEST(ExecutablePathTest, NamesThisTestProgram) {
    const std::string path = ExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // Ties the test to the binary's file name; renaming the test program breaks it.
    EXPECT_TRUE(path.ends_with("/platform_tests")) << path;
}

}  // namespace
}  // namespace vopa::platform
