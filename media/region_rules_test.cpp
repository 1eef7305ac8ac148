/*
 * Runs the three rectangle rules over tables of input, bounds and expected result, each written as
 * x, y, width, height. The rows cover the plain case, the edges of the bounds and rectangles that
 * miss them.
 */
#include "media/region_rules.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

// At a right edge of 110, width 16 slides x from 100 to 94 and width 32 slides it to 78. Bounds 12
// wide cannot hold 16, so the result is cut to 12. In the last row, 10 to 26 meets bounds starting
// at 20 in 6 columns, while rows 10 to 20 just touch them, giving height 0.
TEST(RegionRulesTest, WideningRoundsTheWidthUpAndSlidesLeftAtTheEdge) {
    const struct {
        Rect rect;
        int32_t multiple;
        Rect bounds;
        Rect widened;
    } cases[] = {
        {{100, 0, 10, 10}, 16, {0, 0, 120, 100}, {100, 0, 16, 10}},
        {{100, 0, 10, 10}, 16, {0, 0, 110, 100}, {94, 0, 16, 10}},
        {{0, 0, 10, 10}, 16, {0, 0, 12, 100}, {0, 0, 12, 10}},
        {{100, 0, 10, 10}, 32, {0, 0, 110, 100}, {78, 0, 32, 10}},
        {{0, 0, 16, 4}, 16, {0, 0, 64, 4}, {0, 0, 16, 4}},
        {{0, 0, 17, 4}, 16, {0, 0, 64, 4}, {0, 0, 32, 4}},
        {{5, 0, 0, 4}, 16, {0, 0, 64, 4}, {5, 0, 0, 4}},
        {{10, 90, 10, 20}, 16, {0, 0, 120, 100}, {10, 90, 16, 10}},
        {{10, 10, 10, 10}, 16, {20, 20, 40, 40}, {20, 20, 6, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WidenRectToMultiple(c.rect, c.multiple, c.bounds), c.widened)
            << c.rect << " by " << c.multiple << " in " << c.bounds;
    }
}

// {3, 5, 4, 4} grows to {2, 4, 6, 6}, but bounds of 7 by 9 cut that to an odd 5 by 5. In the last
// row, x -3 with width 2 grows to -4 with width 4, which ends at 0 and so leaves no width.
TEST(RegionRulesTest, EvenAlignmentGrowsToEvenOriginAndSizeThenClips) {
    const struct {
        Rect rect;
        Rect bounds;
        Rect aligned;
    } cases[] = {
        {{3, 5, 4, 4}, {0, 0, 1000, 1000}, {2, 4, 6, 6}},    {{3, 5, 4, 4}, {0, 0, 7, 9}, {2, 4, 5, 5}},
        {{2, 4, 4, 4}, {0, 0, 100, 100}, {2, 4, 4, 4}},      {{2, 4, 3, 5}, {0, 0, 100, 100}, {2, 4, 4, 6}},
        {{0, 0, 101, 51}, {0, 0, 101, 51}, {0, 0, 101, 51}}, {{-3, 1, 2, 1}, {0, 0, 100, 100}, {0, 0, 0, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AlignRectToEven(c.rect, c.bounds), c.aligned) << c.rect << " in " << c.bounds;
    }
}

// Each axis is clipped by itself: {200, 0, 10, 10} loses its width but keeps its height of 10, and
// its x stays at 200 outside the bounds.
TEST(RegionRulesTest, ClippingKeepsThePartInsideTheBounds) {
    const struct {
        Rect rect;
        Rect bounds;
        Rect clipped;
    } cases[] = {
        {{-5, -5, 10, 10}, {0, 0, 100, 100}, {0, 0, 5, 5}},    {{95, 98, 10, 10}, {0, 0, 100, 100}, {95, 98, 5, 2}},
        {{200, 0, 10, 10}, {0, 0, 100, 100}, {200, 0, 0, 10}}, {{0, 0, 10, 10}, {20, 30, 5, 5}, {20, 30, 0, 0}},
        {{10, 10, 5, 5}, {0, 0, 100, 100}, {10, 10, 5, 5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClipRectToBounds(c.rect, c.bounds), c.clipped) << c.rect << " in " << c.bounds;
    }
}

}  // namespace
}  // namespace vopa
