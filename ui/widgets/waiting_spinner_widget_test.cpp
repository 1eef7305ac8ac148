/*
 * These tests check the spinner's derived sizes, timings and colours against worked values, then
 * its start and stop behaviour and its painted output. Steps are made by calling rotate()
 * directly, with no event loop run by the tests, so positions don't depend on real time. The trail
 * test runs once per line count and recomputes the expected fade independently of the widget.
 */
#include "ui/widgets/waiting_spinner_widget.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include "ui/testing/widget_testing.h"

namespace vopa {
namespace {

// Must match the widget's default minimum trail opacity, a percentage, here turned into a
// fraction.
constexpr double kMinimumAlpha = 3.141592653589793 / 100.0;

TEST(WaitingSpinnerWidget, ConstructionValues) {
    WaitingSpinnerWidget spinner(nullptr, false);
    EXPECT_EQ(spinner.size(), QSize(40, 40));
    EXPECT_EQ(spinner.lineCount(), 20);
    EXPECT_EQ(spinner.stepInterval(), 31);
    EXPECT_FALSE(spinner.isVisible());
    EXPECT_FALSE(spinner.isSpinning());
}

TEST(WaitingSpinnerWidget, SignInDialogValues) {
    WaitingSpinnerWidget spinner(nullptr, true);
    spinner.SetInnerRadius(2);
    spinner.SetLineCount(15);
    EXPECT_EQ(spinner.size(), QSize(24, 24));
    // 1000 / (15 * 1.5708) is about 42.4, cut to 42.
    EXPECT_EQ(spinner.stepInterval(), 42);
}

// The brightest line, then `fading` lines fading evenly, then the rest at the
// minimum opacity.
struct TrailCase {
    int lines;
    int fading;
};

class WaitingSpinnerTrail : public ::testing::TestWithParam<TrailCase> {};

TEST_P(WaitingSpinnerTrail, FadesEvenlyToTheMinimum) {
    const TrailCase trail = GetParam();
    WaitingSpinnerWidget spinner(nullptr, false);
    spinner.SetLineCount(trail.lines);
    EXPECT_DOUBLE_EQ(spinner.LineColor(0).alphaF(), 1.0);
    const double step = (1.0 - kMinimumAlpha) / (trail.fading + 1);
    for (int d = 1; d <= trail.fading; ++d) {
        // QColor keeps alpha as a 16-bit integer, so a value read back can differ from the
        // computed one by a rounding error below 1/65535.
        EXPECT_NEAR(spinner.LineColor(d).alphaF(), 1.0 - d * step, 1.0 / 65535) << "distance " << d;
    }
    for (int d = trail.fading + 1; d < trail.lines; ++d) {
        EXPECT_NEAR(spinner.LineColor(d).alphaF(), kMinimumAlpha, 1.0 / 65535) << "distance " << d;
    }
}

// The fading counts are 80 percent of the lines behind the brightest, rounded up: 19 gives 16 and
// 14 gives 12.
INSTANTIATE_TEST_SUITE_P(LineCounts, WaitingSpinnerTrail, ::testing::Values(TrailCase{20, 16}, TrailCase{15, 12}));

TEST(WaitingSpinnerWidget, DisablesItsParentOnlyWhileSpinning) {
    for (const bool disableParent : {true, false}) {
        QWidget parent;
        parent.resize(200, 100);
        WaitingSpinnerWidget spinner(&parent, disableParent);
        parent.show();
        spinner.start();
        EXPECT_TRUE(spinner.isVisible());
        // Half the parent less half the 40-pixel spinner: 100 - 20 = 80 across, 50 - 20 = 30 down.
        EXPECT_EQ(spinner.pos(), QPoint(80, 30));
        EXPECT_EQ(parent.isEnabled(), !disableParent);
        spinner.stop();
        EXPECT_FALSE(spinner.isVisible());
        EXPECT_TRUE(parent.isEnabled());
    }
}

TEST(WaitingSpinnerWidget, StepsWrapAndRestartAtTheFirstLine) {
    WaitingSpinnerWidget spinner(nullptr, false);
    spinner.SetLineCount(3);
    spinner.start();
    spinner.rotate();
    spinner.rotate();
    EXPECT_EQ(spinner.currentLine(), 2);
    spinner.rotate();
    EXPECT_EQ(spinner.currentLine(), 0);
    spinner.rotate();
    spinner.start();  // already running: keeps its place
    EXPECT_EQ(spinner.currentLine(), 1);
    spinner.stop();
    EXPECT_EQ(spinner.currentLine(), 0);
    spinner.rotate();
    spinner.SetLineCount(15);
    EXPECT_EQ(spinner.currentLine(), 0);
}

TEST(WaitingSpinnerWidget, PaintsItsLines) {
    QWidget parent;
    parent.resize(100, 100);
    parent.setStyleSheet("background: white");
    WaitingSpinnerWidget spinner(&parent, false);
    parent.show();
    spinner.start();
    const QImage picture = parent.grab().toImage();
    // A plain white crop would hold one colour; the fading trail blends into several shades.
    EXPECT_GT(testing::DistinctColours(picture.copy(spinner.geometry())), 4);
}

}  // namespace
}  // namespace vopa
