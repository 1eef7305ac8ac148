/*
 * Checks the placement arithmetic with fixed rectangles, so no screen or window is needed. The
 * expected values are exact pixels, which also pins how fractions are cut and how an odd remainder
 * is split when centring.
 */
#include "ui/display/window_geometry.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

struct InitialCase {
    const char* name;
    QRect available;
    int titleBar;
    int menuBar;
    QSize remote;
    QRect expected;
};

class InitialWindowGeometryTest : public ::testing::TestWithParam<InitialCase> {};

TEST_P(InitialWindowGeometryTest, FitsTheRemoteMonitorBelowTheTitleAndMenuBars) {
    const InitialCase& row = GetParam();
    EXPECT_EQ(InitialWindowGeometry(row.available, row.titleBar, row.menuBar, row.remote), row.expected);
}

// On the second screen the width decides: 1278 / 2560 turns 1440 rows into 718, and the menu bar
// makes that 738. The height budget is 1024 - 30 - 20 - 1 = 973, so the top is 30 + (973 - 718) /
// 2 = 157. The left edge starts from the screen's own origin, 1920 + 1.
INSTANTIATE_TEST_SUITE_P(
    Table, InitialWindowGeometryTest,
    ::testing::Values(
        // The menu bar counts against the height: 989 / 1440 of the monitor.
        InitialCase{"TallerThanTheScreen", {0, 0, 1920, 1040}, 30, 20, {2560, 1440}, {81, 30, 1758, 1009}},
        InitialCase{"SmallerKeepsItsSizeCentred", {0, 0, 1920, 1040}, 30, 20, {1280, 720}, {320, 164, 1280, 740}},
        InitialCase{"OnASecondScreen", {1920, 0, 1280, 1024}, 30, 20, {2560, 1440}, {1921, 157, 1278, 738}},
        InitialCase{"WiderThanTheScreen", {0, 0, 1280, 1024}, 0, 0, {2560, 800}, {1, 312, 1278, 399}}),
    [](const auto& info) { return info.param.name; });

// The first target has 120 columns on the left screen and 280 on the right one. A target that
// touches no screen still gets index 0, so a caller with at least one screen has a usable index.
TEST(MostOverlappingAreaTest, PicksTheLargestOverlapAndTheFirstOnATie) {
    const std::vector<QRect> screens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    EXPECT_EQ(MostOverlappingArea(screens, {1800, 100, 400, 300}), 1);
    EXPECT_EQ(MostOverlappingArea(screens, {1000, 100, 400, 300}), 0);
    EXPECT_EQ(MostOverlappingArea(screens, {1820, 100, 200, 300}), 0);  // 100 px on each
    EXPECT_EQ(MostOverlappingArea(screens, {5000, 5000, 10, 10}), 0);   // on none
    EXPECT_EQ(MostOverlappingArea({}, {0, 0, 10, 10}), -1);
}

// In the first case the title bar would start at -20 and moves to 0, which puts the client area at
// 30. The last starts at 170 and stays.
TEST(KeepTitleBarBelowTest, MovesATargetAboveTheUsableTopDownAndKeepsTheRest) {
    EXPECT_EQ(KeepTitleBarBelow({100, 10, 800, 600}, 30, 0), QRect(100, 30, 800, 600));
    EXPECT_EQ(KeepTitleBarBelow({100, -50, 800, 600}, 30, 24), QRect(100, 54, 800, 600));
    EXPECT_EQ(KeepTitleBarBelow({100, 200, 800, 600}, 30, 0), QRect(100, 200, 800, 600));
}

// The top is counted from below the menu bar: 800x450 in the remaining 600 rows leaves 150, half
// of it above. In the wide area 533.3 columns leave 466 whole ones, so the left edge is 233.
TEST(PicturePlacementTest, LetterBoxesOnlyOnceConnected) {
    // 16:9 in 800 x 620 below a 20-pixel menu bar: bars above and below.
    EXPECT_EQ(PicturePlacement({800, 620}, 20, {1920, 1080}, true), QRect(0, 75, 800, 450));
    // 4:3 in a wide area: bars left and right.
    EXPECT_EQ(PicturePlacement({1000, 400}, 0, {640, 480}, true), QRect(233, 0, 533, 400));
    EXPECT_EQ(PicturePlacement({800, 620}, 20, {1920, 1080}, false), QRect(0, 0, 800, 600));
    // A default-constructed source is empty, so even a connected session gets the whole area.
    EXPECT_EQ(PicturePlacement({800, 620}, 0, {}, true), QRect(0, 0, 800, 620));
}

}  // namespace
}  // namespace vopa
