/*
 * Checks the arithmetic of TimeVal at the places where units carry, borrow or truncate, and that
 * the two clocks give plausible readings. Most cases use fixed values; only the last one reads the
 * real clocks.
 */
#include "base/time/time_val.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

TEST(TimeValTest, SumCarriesMicrosecondsIntoSeconds) {
    const TimeVal sum = TimeVal{1, 600'000} + TimeVal{2, 700'000};
    EXPECT_EQ(sum.seconds, 4);
    EXPECT_EQ(sum.microseconds, 300'000);
}

TEST(TimeValTest, UntilIsZeroForPastDueTimesAndNeverNegative) {
    const TimeVal now{10, 500};
    EXPECT_EQ(TimeVal::Until({9, 999'999}, now), TimeVal{});
    EXPECT_EQ(TimeVal::Until(now, now), TimeVal{});
    // The microseconds part of the due time is the smaller one, so a second is borrowed:
    // 11,000,400 - 10,000,500 = 999,900.
    const TimeVal left = TimeVal::Until({11, 400}, now);
    EXPECT_EQ(left.seconds, 0);
    EXPECT_EQ(left.microseconds, 999'900);
}

TEST(TimeValTest, WholeMillisecondsTruncate) {
    EXPECT_EQ(TimeVal::FromMicroseconds(1'900).WholeMilliseconds(), 1);
    EXPECT_EQ(TimeVal::FromMicroseconds(500).WholeMilliseconds(), 0);
    EXPECT_EQ((TimeVal{3, 250'000}).WholeMilliseconds(), 3'250);
}

TEST(TimeValTest, NanosecondsTruncateToMicroseconds) {
    EXPECT_EQ(TimeVal::FromNanoseconds(100), TimeVal{});
    EXPECT_EQ(TimeVal::FromNanoseconds(1'000), (TimeVal{0, 1}));
    const TimeVal oneAndAHalf = TimeVal::FromNanoseconds(1'500'000'000);
    EXPECT_EQ(oneAndAHalf.seconds, 1);
    EXPECT_EQ(oneAndAHalf.microseconds, 500'000);
}

TEST(TimeValTest, ClocksAdvance) {
    const TimeVal first = TimeVal::Now();
    // Equality is allowed, since two readings can fall within the same microsecond.
    EXPECT_LE(first, TimeVal::Now());
    // 2020-01-01 as a lower bound of any sane wall clock.
    EXPECT_GT(TimeVal::SystemNow().seconds, 1'577'836'800);
}

}  // namespace
}  // namespace vopa
