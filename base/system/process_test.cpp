/*
 * Starts real programs to check that arguments arrive unchanged and that a failed start is logged,
 * and looks at the path of the test executable itself.
 */
#include "base/system/process.h"

#include <gtest/gtest.h>

#include <string>

#include "base/logging/log_level.h"
#include "base/testing/instance_capture.h"
#include "platform/file_system.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/wait_for.h"

namespace vopa {
namespace {

using platform::testing::ScopedTempDir;
using platform::testing::WaitFor;

TEST(CreateProcessWithArgsTest, StartsTheProgramWithArgumentsTakenLiterally) {
    ScopedTempDir dir;
    // A shell would expand, split or run these.
    const std::string target = dir.Child("a b; touch \"$(echo injected)\" `x` *");
    ASSERT_TRUE(CreateProcessWithArgs("/usr/bin/touch", {target}));
    // The call returns without waiting for touch to finish, so the file may appear a little later
    // and has to be polled for.
    EXPECT_TRUE(WaitFor([&] { return platform::StatPath(target).has_value(); }));
    EXPECT_FALSE(platform::StatPath(dir.Child("injected")).has_value());
}

TEST(CreateProcessWithArgsTest, AFailureIsATraceLineOnPs) {
    ScopedTempDir dir;
    const testing::InstanceCapture capture;
    // The component is at INFO unless the rules say otherwise; the line is TRACE.
    Logger::Instance()->SetLevelRules({LevelRule("ps", "trace")});
    // Nothing was created under this name in the temporary folder, so the start fails with ENOENT,
    // which is 2 on Linux and gives the "0x2" expected below.
    EXPECT_FALSE(CreateProcessWithArgs(dir.Child("missing"), {"--crashreport"}));
    // The rules sit in the process-wide logger; clearing them keeps the trace level from reaching
    // later tests.
    Logger::Instance()->SetLevelRules({});

    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].component, "ps");
    EXPECT_EQ(entries[0].level, LogLevel::Trace);
    EXPECT_EQ(entries[0].text, "Could not create process: 0x2");
}

TEST(GetModulePathTest, IsTheRunningTestProgram) { EXPECT_TRUE(GetModulePath().ends_with("/base_system_tests")); }

}  // namespace
}  // namespace vopa
