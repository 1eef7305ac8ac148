/*
 * Raises both power signals by hand and checks which connection calls follow, in what order and
 * when.
 */
#include "ui/shell/wake_reconnect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/power/power_events.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "connect/testing/fake_connect_interface.h"

namespace vopa {
namespace {

// Records both calls in one list, because separate counters could not show their order.
class OrderRecordingConnect : public testing::FakeConnectInterface {
public:
    void ResetReconnectBackoff() override { calls.push_back("ResetReconnectBackoff"); }
    void SignOn() override { calls.push_back("SignOn"); }
    std::vector<std::string> calls;
};

TEST(WakeReconnectTest, ResumeResetsTheBackOffThenSignsOnOnTheRunner) {
    testing::ManualClock clock;
    testing::ManualThreadRunner runner(clock);
    PowerEvents power(true);
    OrderRecordingConnect connect;
    WakeReconnect reconnect(power, connect, Logger::Create()->GetComponent("main"), &runner);

    power.Suspending();
    power.Resumed();
    // Still empty after both signals, which shows the handlers wait for the runner. Suspending's
    // handler only logs, so it adds nothing to the list afterwards.
    EXPECT_TRUE(connect.calls.empty());
    runner.RunPending();
    EXPECT_EQ(connect.calls, (std::vector<std::string>{"ResetReconnectBackoff", "SignOn"}));
}

}  // namespace
}  // namespace vopa
