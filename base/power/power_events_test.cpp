/*
 * Checks the path from a sleep notice or window broadcast to the power signals. Some tests
 * dispatch a message straight to the broadcast window, others let a fake logind on a private bus
 * emit the notice. PowerRecord counts what arrives, and as emissions happen on the broadcast
 * thread, tests settle that thread before they rely on a count staying put. The fixture points the
 * system bus address into a temporary folder, where a bus exists only once a test starts one.
 */
#include "base/power/power_events.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "base/message_thread/broadcast_window.h"
#include "base/message_thread/thread_runner_win.h"
#include "base/testing/instance_capture.h"
#include "platform/dbus/logind_sleep_watcher.h"
#include "platform/testing/bus_client.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/top_level_windows.h"
#include "platform/window_message.h"

namespace vopa {
namespace {

// Counts the emissions of both signals, which arrive on the broadcast thread.
class PowerRecord {
public:
    explicit PowerRecord(PowerEvents& events) {
        events.Suspending.connect([this] { Count(suspended_); });
        events.Resumed.connect([this] { Count(resumed_); });
    }

    int suspended() const {
        std::lock_guard lock(mutex_);
        return suspended_;
    }
    int resumed() const {
        std::lock_guard lock(mutex_);
        return resumed_;
    }
    bool onBroadcastThreadOnly() const {
        std::lock_guard lock(mutex_);
        return onBroadcastThreadOnly_;
    }

    // True once the counts have reached these, within ten seconds.
    bool WaitFor(int suspended, int resumed) {
        std::unique_lock lock(mutex_);
        // Higher counts pass as well, so a test that must rule out extra emissions compares the
        // exact numbers afterwards.
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return suspended_ >= suspended && resumed_ >= resumed; });
    }

private:
    // Takes the counter by reference, so both signals share one path. The lock covers the count,
    // the thread flag and the notification, and the flag stays false once a single emission came
    // from another thread.
    void Count(int& counter) {
        std::lock_guard lock(mutex_);
        ++counter;
        onBroadcastThreadOnly_ = onBroadcastThreadOnly_ && BroadcastWindow::StartThread().IsCurrentThread();
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int suspended_ = 0;
    int resumed_ = 0;
    bool onBroadcastThreadOnly_ = true;
};

// Everything the broadcast thread was handed before has been dispatched.
void SettleBroadcastThread() { BroadcastWindow::StartThread().RunSync([] {}); }

// Power events that never reach the computer's own system bus.
class PowerEventsTest : public ::testing::Test {
protected:
    // Declared before the environment, whose initialiser uses its path.
    platform::testing::ScopedTempDir folder_;
    platform::testing::ScopedEnvironment systemBus_{"DBUS_SYSTEM_BUS_ADDRESS",
                                                    "unix:path=" + folder_.Child("bus")};
};

struct BroadcastCase {
    std::string label;
    uint32_t message;
    uint64_t wParam;
    int suspended;
    int resumed;
};

void PrintTo(const BroadcastCase& c, std::ostream* out) { *out << c.label; }

class PowerBroadcastTest : public PowerEventsTest, public ::testing::WithParamInterface<BroadcastCase> {};

TEST_P(PowerBroadcastTest, TurnsThePowerBroadcastIntoSignals) {
    const BroadcastCase& c = GetParam();
    PowerEvents events(false);
    PowerRecord record(events);
    std::optional<int64_t> result;
    // Dispatching on the broadcast thread runs the handler inside this call, so the counts are
    // final when RunSync returns and no waiting is needed.
    BroadcastWindow::StartThread().RunSync([&] {
        const platform::WindowHandle window = BroadcastWindow::StartThread().window()->handle();
        result = platform::DispatchWindowMessage({window, c.message, c.wParam, 0});
    });
    // An empty optional differs from 0, so this also fails if no result was ever stored.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(record.suspended(), c.suspended);
    EXPECT_EQ(record.resumed(), c.resumed);
}

// The last two cases each get one half right: the power message with a value that is neither
// suspend nor resume, and the suspend value under a different message. Neither may emit.
INSTANTIATE_TEST_SUITE_P(
    Broadcasts, PowerBroadcastTest,
    ::testing::Values(
        BroadcastCase{"suspend", platform::kPowerBroadcastMessage, platform::kPowerSuspend, 1, 0},
        BroadcastCase{"resume", platform::kPowerBroadcastMessage, platform::kPowerResumeAutomatic, 0, 1},
        BroadcastCase{"power status change", platform::kPowerBroadcastMessage, platform::kPowerStatusChange, 0, 0},
        BroadcastCase{"another message with the suspend value", platform::kUserMessage, platform::kPowerSuspend, 0,
                      0}),
    [](const auto& info) {
        std::string name;
        // Test names take only letters, digits and underscores, so "power status change" becomes
        // "power_status_change". The cast is needed because isalnum is undefined for negative
        // values.
        for (char c : info.param.label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST_F(PowerEventsTest, SharesOneBroadcastThreadAndWindow) {
    EXPECT_EQ(&PowerEvents::Instance(), &PowerEvents::Instance());
    const auto windowNow = [] {
        platform::WindowHandle handle = 0;
        // The runner's window may be read only on its own thread, so the handle is fetched there.
        BroadcastWindow::StartThread().RunSync([&] { handle = BroadcastWindow::StartThread().window()->handle(); });
        return handle;
    };
    std::optional<PowerEvents> events(std::in_place, false);
    const platform::WindowHandle first = windowNow();
    EXPECT_NE(first, 0u);
    // Destroys the first PowerEvents before making the second. The handle stays the same because
    // the runner, not PowerEvents, owns the window.
    events.emplace(false);
    EXPECT_EQ(windowNow(), first);
}

TEST_F(PowerEventsTest, AServiceProcessMakesNoWindowAndHearsNoBroadcast) {
    // A baseline rather than zero, since earlier tests in the same process may have left the
    // broadcast window behind. An equal result after construction shows that no window was added.
    const int windowsBefore = platform::BroadcastWindowMessage(platform::kNullMessage, 0, 0);
    PowerEvents events(true);
    PowerRecord record(events);
    EXPECT_EQ(platform::BroadcastWindowMessage(platform::kPowerBroadcastMessage, platform::kPowerSuspend, 0),
              windowsBefore);
    // If that window does exist, its copy of the broadcast is dispatched before the count is read.
    SettleBroadcastThread();
    EXPECT_EQ(record.suspended(), 0);
}

TEST_F(PowerEventsTest, FollowsLogindsPrepareForSleep) {
    // The bus and the logind name must be there before PowerEvents is made, as it looks for the
    // bus only in its constructor.
    platform::testing::PrivateBus bus(folder_.Child("bus"));
    ASSERT_TRUE(bus.ok());
    platform::testing::BusClient logind(bus.address());
    ASSERT_TRUE(logind.OwnName("org.freedesktop.login1"));
    PowerEvents events(false);
    PowerRecord record(events);

    ASSERT_TRUE(logind.EmitPrepareForSleep(true));
    // Waiting here before the resume is sent shows that the suspend alone raised its own count and
    // did not depend on the second notice.
    ASSERT_TRUE(record.WaitFor(1, 0));
    ASSERT_TRUE(logind.EmitPrepareForSleep(false));
    ASSERT_TRUE(record.WaitFor(1, 1));
    // Lets a duplicate broadcast still queued reach the record, so that the exact counts below
    // would expose it.
    SettleBroadcastThread();
    EXPECT_EQ(record.suspended(), 1);
    EXPECT_EQ(record.resumed(), 1);
    EXPECT_TRUE(record.onBroadcastThreadOnly());
}

TEST_F(PowerEventsTest, NeverFireWhenNoBusWasReachable) {
    testing::InstanceCapture capture;
    // Made while nothing listens at the bus address, so it ends up without a watcher.
    PowerEvents events(false);
    PowerRecord record(events);

    // A bus that comes up later is not followed: a watcher started on it
    // now hears logind, the power events do not.
    platform::testing::PrivateBus bus(folder_.Child("bus"));
    ASSERT_TRUE(bus.ok());
    platform::testing::BusClient logind(bus.address());
    ASSERT_TRUE(logind.OwnName("org.freedesktop.login1"));
    std::promise<void> heard;
    // A yardstick: once this watcher has heard the notice, a count of zero means the power events
    // do not follow the bus, not that the notice is still on its way.
    auto started = platform::LogindSleepWatcher::Start([&](bool sleeping) {
        if (sleeping) heard.set_value();
    });
    ASSERT_TRUE(started.watcher) << started.error;
    ASSERT_TRUE(logind.EmitPrepareForSleep(true));
    ASSERT_EQ(heard.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    SettleBroadcastThread();
    EXPECT_EQ(record.suspended(), 0);

    bool logged = false;
    for (const auto& entry : capture.entries()) {
        // Only the start is compared, because the error text in brackets depends on how the
        // connection failed.
        logged = logged || entry.text.starts_with("Suspend and resume are not followed: no system bus");
    }
    EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace vopa
