/*
 * Checks the wake-on-LAN limit on a manual clock, which moves only when a test advances it. Relay
 * pairs the question with the recording, so a refused request leaves no trace in the counts.
 */
#include "connect/wake_on_lan_throttle.h"

#include <gtest/gtest.h>

#include "base/testing/manual_clock.h"

namespace vopa {
namespace {

const MacAddress kA{1, 2, 3, 4, 5, 6};
const MacAddress kB{6, 5, 4, 3, 2, 1};

// Relays the request unless throttled, as the client does.
bool Relay(WakeOnLanThrottle& throttle, const std::vector<MacAddress>& request, const TimeVal& now) {
    if (throttle.IsThrottled(request, now)) return false;
    throttle.Record(request, now);
    return true;
}

TEST(WakeOnLanThrottleTest, AMacIsRelayedTwiceAMinute) {
    testing::ManualClock clock;
    WakeOnLanThrottle throttle;
    EXPECT_TRUE(Relay(throttle, {kA}, clock.Now()));
    clock.AdvanceMilliseconds(10000);
    EXPECT_TRUE(Relay(throttle, {kA}, clock.Now()));
    clock.AdvanceMilliseconds(10000);
    EXPECT_FALSE(Relay(throttle, {kA}, clock.Now()));
    // A minute after the first, it counts no more; the second still does.
    clock.AdvanceMilliseconds(40001);
    // The clock is at 60.001 seconds: the first request expired at 60, the second lasts until 70.
    // This relay fills the free place, so the next is refused.
    EXPECT_TRUE(Relay(throttle, {kA}, clock.Now()));
    EXPECT_FALSE(Relay(throttle, {kA}, clock.Now()));
}

TEST(WakeOnLanThrottleTest, AThrottledMacGoesAlongWithAFreshOneAndIsCountedToo) {
    testing::ManualClock clock;
    WakeOnLanThrottle throttle;
    ASSERT_TRUE(Relay(throttle, {kA}, clock.Now()));
    ASSERT_TRUE(Relay(throttle, {kA}, clock.Now()));
    ASSERT_FALSE(Relay(throttle, {kA}, clock.Now()));
    // B has no entry yet, which lets the pair through; A now has three counted requests and B one.
    EXPECT_TRUE(Relay(throttle, {kA, kB}, clock.Now()));
    EXPECT_TRUE(Relay(throttle, {kB}, clock.Now()));  // B's second
    // Both MACs are now at or over the limit, so neither can carry the other.
    EXPECT_FALSE(Relay(throttle, {kB, kA}, clock.Now()));
}

}  // namespace
}  // namespace vopa
