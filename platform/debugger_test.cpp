/*
 * Checks the parser on literal status texts, then the live query, both untraced and in a forked
 * child that its parent traces. The child reports its finding through its exit code.
 */
#include "platform/debugger.h"

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vopa::platform {
namespace {

struct StatusCase {
    const char* text;
    std::optional<long> tracer;
};

class TracerPidTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(TracerPidTest, ReadsTheTracerLine) { EXPECT_EQ(TracerPidOf(GetParam().text), GetParam().tracer); }

INSTANTIATE_TEST_SUITE_P(Texts, TracerPidTest,
                         ::testing::Values(StatusCase{"Name:\tcat\nTracerPid:\t0\nUid:\t0\n", 0L},
                                           StatusCase{"Name:\tcat\nTracerPid:\t4242\n", 4242L},
                                           StatusCase{"TracerPid: 17", 17L}, StatusCase{"Name:\tcat\n", std::nullopt},
                                           StatusCase{"TracerPid:\tx\n", std::nullopt}, StatusCase{"", std::nullopt},
                                           // Only the line's key counts.
                                           StatusCase{"XTracerPid:\t5\nTracerPid:\t0\n", 0L}));

TEST(DebuggerTest, NoDebuggerWhenNothingTraces) { EXPECT_FALSE(IsDebuggerAttached()); }

// A child traced by its parent sees itself traced.
TEST(DebuggerTest, ATracedProcessSeesItsTracer) {
    // The pipe holds the child back until the parent has tried to attach; otherwise it could look
    // too early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With its own write end closed, the child reads end of file if the parent dies, and exits
        // with 2 instead of hanging.
        close(ready[1]);
        char go = 0;
        if (read(ready[0], &go, 1) != 1) _exit(2);
        _exit(IsDebuggerAttached() ? 0 : 1);
    }
    close(ready[0]);
    // Seizing attaches without stopping the child, so it can go on to its read.
    const bool attached = ptrace(PTRACE_SEIZE, child, nullptr, nullptr) == 0;
    const char go = 1;
    // Sent even when attaching failed, so that the child exits and is reaped before the test gives
    // up.
    ASSERT_EQ(write(ready[1], &go, 1), 1);
    close(ready[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(attached) << "ptrace is not allowed here";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vopa::platform
