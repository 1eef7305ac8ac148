/*
 * Feeds the session's observables three displays reports and a reset, recording what subscribers
 * are told and then checking which values the reset restores and which it keeps.
 */
#include "session/rd_session_control.h"

#include <gtest/gtest.h>

#include "base/logging/logger.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"

namespace vopa {
namespace {

TEST(RDSessionControlTest, ADisplaysReportThatOnlyMovesTheSelectionStillNotifiesTheMonitors) {
    testing::ManualClock clock;
    testing::ManualThreadRunner gui{clock};
    RDSessionControl control(Logger::Create()->GetComponent("rdsess"), &gui, true);
    std::vector<std::vector<std::string>> monitorReports;
    std::vector<std::string> selections;
    auto monitors = control.monitors.changed.connect([&](const RDSessionControl::Monitors& m) {
        std::vector<std::string> ids;
        // Current ids go in before previous ones, so one flat list shows both halves of a report.
        for (const auto& list : {m.current, m.previous})
            for (const auto& monitor : list) ids.push_back(monitor.ID);
        monitorReports.push_back(ids);
    });
    auto selected = control.selectedMonitorId.changed.connect([&](const std::string& id) { selections.push_back(id); });

    const std::vector<MonitorInfo> displays = {MonitorInfo{"a"}, MonitorInfo{"b"}};
    control.ApplyDisplays(displays, "a");
    control.ApplyDisplays(displays, "b");
    control.ApplyDisplays(displays, "b");
    // The first report has no previous list and yields a, b alone; the third notifies although it
    // repeats the second.
    EXPECT_EQ(monitorReports, (std::vector<std::vector<std::string>>{{"a", "b"}, {"a", "b", "a", "b"},
                                                                     {"a", "b", "a", "b"}}));
    // Three sets but two notifications: the third b equals the value already held.
    EXPECT_EQ(selections, (std::vector<std::string>{"a", "b"}));

    const auto mapper = control.keyMapper;
    control.Reset();
    EXPECT_TRUE(control.monitors.Get().current.empty());
    EXPECT_EQ(control.selectedMonitorId.Get(), "");
    // The local still owns the old mapper, so a new one cannot reuse its address.
    EXPECT_NE(control.keyMapper, mapper);
    EXPECT_EQ(control.windowPerMonitor.Get(), true);
}

}  // namespace
}  // namespace vopa
