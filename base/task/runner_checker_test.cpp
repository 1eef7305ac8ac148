/*
 * Checks that RunnerChecker lets calls through on the bound runner's thread or with no runner
 * bound, and aborts a debug build on any other thread.
 */
#include "base/task/runner_checker.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"

namespace vopa {
namespace {

class RunnerCheckerDeathTest : public ::testing::Test {
protected:
    testing::ManualClock clock;
    testing::ManualThreadRunner testThread{clock};
};

TEST_F(RunnerCheckerDeathTest, PassesOnTheRunnersThreadAndWithoutARunner) {
    RunnerChecker(&testThread).Check("on its thread");
    RunnerChecker().Check("unbound");
}

TEST_F(RunnerCheckerDeathTest, ACallFromAnotherThreadFailsADebugBuild) {
    // A runner whose thread is not the test's.
    std::unique_ptr<testing::ManualThreadRunner> elsewhere;
    // A manual runner belongs to the thread that constructs it, so it is built on a temporary one.
    // The join makes the pointer ready to read here.
    std::thread([&] { elsewhere = std::make_unique<testing::ManualThreadRunner>(clock); }).join();
    RunnerChecker checker(elsewhere.get());
    // In a release build GoogleTest just executes the statement and expects no death, matching the
    // compiled-out check.
    EXPECT_DEBUG_DEATH(checker.Check("Widget::Poke"), "Widget::Poke: called off the thread of the runner it belongs to");
    checker.Bind(&testThread);
    checker.Check("once bound to this thread");
}

}  // namespace
}  // namespace vopa
