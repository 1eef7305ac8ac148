/*
 * Checks the mapping from priority levels to nice values on real runner threads, and what
 * SetThreadPriorityLevel logs and returns when it cannot apply a level. The nice value is read
 * from inside the runner's thread, because on Linux each thread has its own.
 */
#include "base/task/thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/logging/log_dispatcher.h"
#include "base/task/thread_runner_std_thread.h"
#include "base/testing/instance_capture.h"

namespace vopa {
namespace {

int OwnNiceValue() { return getpriority(PRIO_PROCESS, 0); }

struct LevelCase {
    int level;
    int nice;
};
void PrintTo(const LevelCase& c, std::ostream* out) { *out << "level " << c.level; }

class ThreadPriorityLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(ThreadPriorityLevelTest, RunnerThreadGetsTheLevelsNiceValue) {
    const auto [level, nice] = GetParam();
    // A lower nice value means a higher priority. Started at nice 0 without root, the test skips
    // level 2 (-5) but still runs level 0 (5).
    if (nice < OwnNiceValue() && geteuid() != 0) GTEST_SKIP() << "raising a priority needs privileges";
    auto runner = ThreadRunnerStdThread::Create("prio", level);
    int seen = 0;
    runner->RunSync([&] { seen = OwnNiceValue(); });
    // A normal-level thread is expected to keep the value inherited from its creator: in a root
    // process running at nice 10, that is 10 and not 0.
    EXPECT_EQ(seen, level == ThreadPriority::Normal ? OwnNiceValue() : nice);
}

INSTANTIATE_TEST_SUITE_P(Levels, ThreadPriorityLevelTest,
                         ::testing::Values(LevelCase{0, 5}, LevelCase{1, 0}, LevelCase{2, -5}, LevelCase{3, -10},
                                           LevelCase{4, -20}),
                         [](const auto& info) { return "Level" + std::to_string(info.param.level); });

class ThreadPriorityLogTest : public ::testing::Test {
protected:
    std::vector<std::string> Logged() {
        // Delivers pending log lines first, so that an empty result really means nothing was
        // logged.
        LogDispatcher::Flush();
        return capture.texts();
    }
    testing::InstanceCapture capture;
};

TEST_F(ThreadPriorityLogTest, LevelOutsideTheTableChangesAndLogsNothing) {
    EXPECT_FALSE(SetThreadPriorityLevel(gettid(), 5));
    EXPECT_FALSE(SetThreadPriorityLevel(gettid(), -1));
    EXPECT_TRUE(Logged().empty());
}

TEST_F(ThreadPriorityLogTest, RefusedChangeIsLoggedAndReturnsFalse) {
    // Matches no thread, so the system refuses with ESRCH. The level is valid, which gets the call
    // past the range check that returns without logging.
    constexpr pid_t kNoSuchThread = -1;
    EXPECT_FALSE(SetThreadPriorityLevel(kNoSuchThread, ThreadPriority::BelowNormal));
    EXPECT_EQ(Logged(), std::vector<std::string>{"Could not set thread prirority: " + std::to_string(ESRCH)});
}

}  // namespace
}  // namespace vopa
