/*
 * Runs the watcher against a private bus on which a test client plays logind. Signals pass from
 * that client through the bus to the watcher's thread, whose callback appends to a SleepRecord
 * that the test thread waits on. The cases cover delivery in order, filtering by sender, loss of
 * the bus and a bus that cannot be reached.
 */
#include "platform/dbus/logind_sleep_watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/testing/bus_client.h"
#include "platform/testing/private_bus.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa::platform {
namespace {

// What the watcher reported, for a test thread to wait on.
class SleepRecord {
public:
    // The returned function keeps a pointer to this record, so the record must outlive the
    // watcher. In the tests the watcher is a local and the record a fixture member, so the watcher
    // goes first.
    LogindSleepWatcher::Callback Callback() {
        return [this](bool sleeping) {
            std::lock_guard lock(mutex_);
            seen_.push_back(sleeping);
            changed_.notify_all();
        };
    }

    // What was seen once there are `count` reports, or after ten seconds.
    std::vector<bool> WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_.size() >= count; });
        return seen_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> seen_;
};

// Member order matters: the bus needs the folder for its socket path, and the variable and the
// client need the bus's address.
class LogindSleepWatcherTest : public ::testing::Test {
protected:
    testing::ScopedTempDir folder_;
    testing::PrivateBus bus_{folder_.Child("bus")};
    testing::ScopedEnvironment systemBus_{"DBUS_SYSTEM_BUS_ADDRESS", bus_.address()};
    testing::BusClient logind_{bus_.address()};
    SleepRecord record_;
};

TEST_F(LogindSleepWatcherTest, ReportsSleepAndWakeFromLogind) {
    ASSERT_TRUE(bus_.ok());
    ASSERT_TRUE(logind_.OwnName("org.freedesktop.login1"));
    auto started = LogindSleepWatcher::Start(record_.Callback());
    ASSERT_TRUE(started.watcher) << started.error;

    ASSERT_TRUE(logind_.EmitPrepareForSleep(true));
    ASSERT_TRUE(logind_.EmitPrepareForSleep(false));
    EXPECT_EQ(record_.WaitFor(2), (std::vector<bool>{true, false}));
}

TEST_F(LogindSleepWatcherTest, IgnoresTheSignalFromAnyoneButLogind) {
    ASSERT_TRUE(bus_.ok());
    ASSERT_TRUE(logind_.OwnName("org.freedesktop.login1"));
    testing::BusClient impostor(bus_.address());
    auto started = LogindSleepWatcher::Start(record_.Callback());
    ASSERT_TRUE(started.watcher) << started.error;

    ASSERT_TRUE(impostor.EmitPrepareForSleep(true));
    // Routed after the impostor's signal: once it has arrived, the other would have too.
    ASSERT_TRUE(logind_.EmitPrepareForSleep(false));
    // The exact match is the check: a delivered impostor signal would put true ahead of false.
    EXPECT_EQ(record_.WaitFor(1), std::vector<bool>{false});
}

TEST_F(LogindSleepWatcherTest, StopsQuietlyWhenTheBusGoesAway) {
    ASSERT_TRUE(bus_.ok());
    auto started = LogindSleepWatcher::Start(record_.Callback());
    ASSERT_TRUE(started.watcher) << started.error;
    bus_.Stop();
    // The thread may already have ended by itself, but it is still joinable, so this must return
    // without hanging.
    started.watcher.reset();
    // Zero reports are there at once, so this does not wait out the ten seconds.
    EXPECT_TRUE(record_.WaitFor(0).empty());
}

TEST(LogindSleepWatcherNoBusTest, FailsWithoutAReachableBus) {
    testing::ScopedTempDir folder;
    testing::ScopedEnvironment systemBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + folder.Child("missing"));
    const auto started = LogindSleepWatcher::Start([](bool) { ADD_FAILURE() << "no bus, no signal"; });
    EXPECT_FALSE(started.watcher);
    EXPECT_NE(started.error, 0);
}

}  // namespace
}  // namespace vopa::platform
