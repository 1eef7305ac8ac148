/*
 * Folds short lists of samples into a fresh cell and checks its fields, above all how the average
 * is rounded.
 */
#include "session/control/update_min_max_avg.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace vopa {
namespace {

rtcproto::StatsMinMaxAvgInt64 Fold(std::initializer_list<int64_t> samples) {
    rtcproto::StatsMinMaxAvgInt64 cell;
    for (const int64_t sample : samples) UpdateMinMaxAvg(cell, sample);
    return cell;
}

TEST(UpdateMinMaxAvgTest, FirstSampleSetsEveryField) {
    const auto cell = Fold({10});
    EXPECT_TRUE(cell.has_min() && cell.has_max() && cell.has_avg() && cell.has_count());
    EXPECT_EQ(cell.min(), 10);
    EXPECT_EQ(cell.max(), 10);
    EXPECT_EQ(cell.avg(), 10);
    EXPECT_EQ(cell.count(), 1u);
}

TEST(UpdateMinMaxAvgTest, RunningAverageIsRoundedAtEachStep) {
    EXPECT_EQ(Fold({10, 20}).avg(), 15);
    // The third step starts from the stored 15: (15 * 2 + 31) / 3 is 20.33, kept as 20.
    const auto cell = Fold({10, 20, 31});
    EXPECT_EQ(cell.avg(), 20);
    EXPECT_EQ(cell.min(), 10);
    EXPECT_EQ(cell.max(), 31);
    EXPECT_EQ(cell.count(), 3u);
}

TEST(UpdateMinMaxAvgTest, HalvesRoundAwayFromZero) {
    // 1.5 becomes 2 and -1.5 becomes -2, where rounding halves upwards would give -1.
    EXPECT_EQ(Fold({1, 2}).avg(), 2);
    EXPECT_EQ(Fold({-1, -2}).avg(), -2);
}

}  // namespace
}  // namespace vopa
