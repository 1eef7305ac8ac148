#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "base/task/thread_runner_std_thread.h"
#include "session/rd_client_events.h"

namespace vopa {
namespace {

// A pump thread raises 1,000 reports while the GUI thread emits them; once
// the pump is done the GUI destroys the events object wherever it got to:
// the reports arrive once and in order, and none after the destroy.
TEST(RDClientEventsStressTest, ADestroyRacingReportsEmitsNothingAfterIt) {
    constexpr uint32_t kReports = 1000;
    auto gui = ThreadRunnerStdThread::Create("gui");
    auto events = std::make_unique<RDClientEvents>(gui.get());
    std::atomic<bool> destroyed{false};
    std::atomic<int> afterDestroy{0};
    uint32_t next = 0;  // GUI thread only
    int outOfOrder = 0;
    auto counting = events->remoteClipboardAvailable.connect([&](uint32_t report) {
        if (destroyed) ++afterDestroy;
        if (report != next) ++outOfOrder;
        next = report + 1;
    });
    std::thread pump([&] {
        for (uint32_t i = 0; i < kReports; ++i) events->OnRemoteClipboardAvailable(nullptr, i);
    });
    pump.join();
    gui->RunSync([&] {
        destroyed = true;
        events.reset();
    });
    gui->RunSync([] {});
    EXPECT_EQ(afterDestroy, 0);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_LE(next, kReports);
}

}  // namespace
}  // namespace vopa
