/*
 * Drives the suspension monitor by hand: tests add and remove consumers by name, and a posted
 * suspension runs when the test calls RunPending, so the state before and after the task can be
 * checked apart. Two signal connections record the changes of the flag and of the rate, which lets
 * a test check their sequence as well as the final value. Log output goes to a capturing sink. The
 * last test does without the fixture, because its monitor has to die before its runner does.
 */
#include "session/rd_update_suspension_monitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"

namespace vopa {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RDUpdateSuspensionMonitorTest : public ::testing::Test {
protected:
    RDUpdateSuspensionMonitorTest() {
        logger_->SetLevelRules({Logger::LevelRule(".*", "debug")});
        logger_->SetSinks({sink_});
        suspendedConnection_ = monitor_.suspended.changed.connect([this](bool value) { flags_.push_back(value); });
        fpsConnection_ = monitor_.maxFps.changed.connect([this](unsigned int value) { rates_.push_back(value); });
    }
    // The handlers write to flags_ and rates_, which are declared after monitor_ and so are
    // destroyed before it. Disconnecting first keeps a late change from reaching a dead vector.
    ~RDUpdateSuspensionMonitorTest() override {
        suspendedConnection_.disconnect();
        fpsConnection_.disconnect();
    }

    void RunPending() { runner_.RunPending(); }

    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    testing::ManualClock clock_;
    // The order of declaration matters: the runner uses the clock and the monitor the runner, and
    // members go in reverse order, so neither is left with a dangling reference.
    testing::ManualThreadRunner runner_{clock_};
    RDUpdateSuspensionMonitor monitor_{logger_->GetComponent("rdsess", {{"sessid", "3"}}), &runner_};
    std::vector<bool> flags_;
    std::vector<unsigned int> rates_;
    signals::connection suspendedConnection_;
    signals::connection fpsConnection_;
};

TEST_F(RDUpdateSuspensionMonitorTest, NothingIsScheduledWhileOneConsumerIsLeft) {
    monitor_.AddConsumer("window-1");
    monitor_.AddConsumer("window-2");
    monitor_.RemoveConsumer("window-1");
    EXPECT_FALSE(runner_.NextDelay());
    RunPending();
    EXPECT_THAT(flags_, IsEmpty());
    EXPECT_EQ(monitor_.GetMaxFps(), 1000u);
}

TEST_F(RDUpdateSuspensionMonitorTest, TheLastConsumerLeavingSuspendsOnceThePostedTaskRuns) {
    monitor_.AddConsumer("window-1");
    monitor_.RemoveConsumer("window-1");
    // The flag is still off here: leaving only posts the task, and the task sets the flag.
    EXPECT_FALSE(monitor_.suspended.Get());
    EXPECT_TRUE(runner_.NextDelay());
    RunPending();
    EXPECT_TRUE(monitor_.suspended.Get());
    EXPECT_THAT(flags_, ElementsAre(true));
    EXPECT_THAT(rates_, ElementsAre(1000u, 0u));
    monitor_.AddConsumer("window-1");
    // No RunPending comes before this check, so AddConsumer itself has to turn the flag off.
    EXPECT_THAT(flags_, ElementsAre(true, false));
    EXPECT_EQ(monitor_.maxFps.Get(), 1000u);
    EXPECT_TRUE(sink_->HasText("Suspending now!"));
}

TEST_F(RDUpdateSuspensionMonitorTest, AConsumerBackBeforeTheTaskRunsPreventsTheSuspension) {
    monitor_.AddConsumer("window-1");
    monitor_.RemoveConsumer("window-1");
    monitor_.AddConsumer("window-1");
    // Had the task suspended and the consumer then resumed, flags_ would hold true and false;
    // empty means that the flag never moved.
    RunPending();
    EXPECT_THAT(flags_, IsEmpty());
    EXPECT_FALSE(monitor_.suspended.Get());
    // The given-up task no longer counts as scheduled: leaving again schedules anew.
    monitor_.RemoveConsumer("window-1");
    RunPending();
    EXPECT_THAT(flags_, ElementsAre(true));
}

TEST_F(RDUpdateSuspensionMonitorTest, NoConsumerEverMeansNoSuspension) {
    RunPending();
    EXPECT_THAT(flags_, IsEmpty());
    EXPECT_EQ(monitor_.GetMaxFps(), 0u);
}

TEST_F(RDUpdateSuspensionMonitorTest, RemovingAnUnknownNameChangesAndLogsNothing) {
    monitor_.AddConsumer("window-1");
    // Counted after the add, so that the lines of the add itself don't disturb the comparison.
    const std::size_t logged = sink_->entries().size();
    monitor_.RemoveConsumer("window-9");
    EXPECT_EQ(sink_->entries().size(), logged);
    EXPECT_FALSE(runner_.NextDelay());
    EXPECT_EQ(monitor_.GetMaxFps(), 1000u);
}

TEST_F(RDUpdateSuspensionMonitorTest, TheSameNameTwiceIsOneConsumer) {
    monitor_.AddConsumer("window-1");
    monitor_.AddConsumer("window-1");
    // Consumers are kept by name and not counted, so one removal undoes both adds. The second add
    // leaves the rate at 1000, hence a single 1000 in rates_.
    monitor_.RemoveConsumer("window-1");
    RunPending();
    EXPECT_THAT(flags_, ElementsAre(true));
    EXPECT_THAT(rates_, ElementsAre(1000u, 0u));
}

TEST_F(RDUpdateSuspensionMonitorTest, LogsCarryTheSessionTagsAndListTheConsumers) {
    monitor_.AddConsumer("b");
    monitor_.AddConsumer("a");
    const auto entries = sink_->entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().component, "rdsuspend");
    EXPECT_EQ(entries.back().tags, (LogTags{{"sessid", "3"}}));
    // The matcher ignores order and further lines, so this fixes the wording but not the sequence.
    EXPECT_THAT(sink_->texts(), ::testing::IsSupersetOf({"Adding consumer: a, 1000fps", "  a:1000fps", "  b:1000fps"}));
}

TEST(RDUpdateSuspensionMonitorLifetimeTest, APendingSuspensionDiesWithTheMonitor) {
    testing::ManualClock clock;
    testing::ManualThreadRunner runner(clock);
    {
        // The scope closes with the suspension still queued. There is nothing to expect
        // afterwards: a task that outlived the monitor would show as a crash or a memory checker's
        // report.
        RDUpdateSuspensionMonitor monitor(Logger::Create()->GetComponent("rdsess"), &runner);
        monitor.AddConsumer("w");
        monitor.RemoveConsumer("w");
    }
    runner.RunPending();  // must not touch the monitor
}

}  // namespace
}  // namespace vopa
