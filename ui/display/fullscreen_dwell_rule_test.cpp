/*
 * Plays scripted pointer and timer steps through the dwell rule with made-up times, so no real
 * waiting is needed. Move, Drag and Timer build the steps, and one parameterized test runs each
 * row of the table and compares the action after each step.
 */
#include "ui/display/fullscreen_dwell_rule.h"

#include <gtest/gtest.h>

#include <vector>

namespace vopa {
namespace {

using Action = FullscreenDwellRule::Action;

// One step: at `ms`, mouse activity (or the rest timer) with the pointer at
// (x, y) and the menu as given, and the action it gives.
struct Step {
    enum Kind { kMove, kTimer } kind;
    int ms;
    int x, y;
    bool leftHeld;
    FullscreenDwellRule::Menu menu;
    Action expected;
};

struct DwellCase {
    const char* name;
    std::vector<Step> steps;
    bool fullscreen = true;
};

// The shown menus end at y 40, so y 20 lies inside them and y 300 below.
constexpr FullscreenDwellRule::Menu kHidden{false, false, 0};
constexpr FullscreenDwellRule::Menu kShown{true, false, 40};
constexpr FullscreenDwellRule::Menu kSlidingIn{true, true, 40};

class FullscreenDwellRuleTest : public ::testing::TestWithParam<DwellCase> {};

TEST_P(FullscreenDwellRuleTest, FollowsTheTable) {
    // One rule serves all steps of a row, since a rest begun in one step decides the result of
    // later ones.
    FullscreenDwellRule rule;
    for (const Step& step : GetParam().steps) {
        const TimeVal now = TimeVal::FromMilliseconds(step.ms);
        // The global x is shifted by 100 while windowY is the plain y, so the two coordinate
        // systems are not the same.
        const FullscreenDwellRule::Pointer pointer{{100 + step.x, step.y}, step.y, step.leftHeld};
        SCOPED_TRACE(step.ms);
        const Action action = step.kind == Step::kMove
                                  ? rule.OnActivity(now, pointer, step.menu, GetParam().fullscreen)
                                  : rule.OnRestTimer(now, pointer, step.menu, GetParam().fullscreen);
        EXPECT_EQ(action, step.expected);
    }
}

Step Move(int ms, int x, int y, FullscreenDwellRule::Menu menu = kHidden, Action expected = Action::kNothing) {
    return {Step::kMove, ms, x, y, false, menu, expected};
}
Step Drag(int ms, int x, int y) { return {Step::kMove, ms, x, y, true, kHidden, Action::kNothing}; }
// x is fixed at 0 because OnRestTimer decides from windowY and never reads the global position.
Step Timer(int ms, int y, Action expected, FullscreenDwellRule::Menu menu = kHidden, bool leftHeld = false) {
    return {Step::kTimer, ms, 0, y, leftHeld, menu, expected};
}

// In "MovesEvery300Ms" each 5 px move exceeds the 2 px allowance and restarts the rest, so the
// timers at 500, 800 and 1100 come too early and only 1400, 500 after the move at 900, slides the
// menu in. The 2 px jitter keeps the rest from 0. In "RequestDuringASlide" the rest from 10 is
// over at 510, but the slide under way blocks the action.
INSTANTIATE_TEST_SUITE_P(
    Table, FullscreenDwellRuleTest,
    ::testing::Values(
        DwellCase{"RestAtY0", {Move(0, 0, 0), Timer(499, 0, Action::kNothing), Timer(500, 0, Action::kSlideIn)}},
        DwellCase{"RestAtY1", {Move(0, 0, 1), Timer(500, 1, Action::kSlideIn)}},
        DwellCase{"RestAtY2", {Move(0, 0, 2), Timer(500, 2, Action::kSlideIn)}},
        DwellCase{"RestAtY3", {Move(0, 0, 3), Timer(500, 3, Action::kNothing)}},
        DwellCase{"LeftButtonHeldAtTheTop",
                  {Move(0, 0, 0), Drag(100, 0, 0), Timer(500, 0, Action::kNothing),
                   Timer(1000, 0, Action::kNothing, kHidden, true)}},
        DwellCase{"MovesEvery300Ms",
                  {Move(0, 0, 0), Move(300, 5, 0), Timer(500, 0, Action::kNothing), Move(600, 10, 0),
                   Timer(800, 0, Action::kNothing), Move(900, 15, 0), Timer(1100, 0, Action::kNothing),
                   Timer(1400, 0, Action::kSlideIn)}},
        DwellCase{"JitterKeepsTheRest", {Move(0, 0, 0), Move(300, 2, 0), Timer(500, 0, Action::kSlideIn)}},
        DwellCase{"RestBelowTheShownMenu", {Move(0, 0, 300, kShown, Action::kSlideOut)}},
        DwellCase{"RestInsideTheShownMenu", {Move(0, 0, 20, kShown, Action::kNothing)}},
        DwellCase{"RequestDuringASlide",
                  {Move(0, 0, 300, kSlidingIn, Action::kNothing), Move(10, 0, 0),
                   Timer(510, 0, Action::kNothing, {false, true, 0})}},
        DwellCase{"NotInFullScreen", {Move(0, 0, 0), Timer(500, 0, Action::kNothing)}, false}),
    [](const auto& info) { return info.param.name; });

// A rest from 100 ends at 600. The timer then finds the pointer at y 50, too low to slide the menu
// in, and the rest is still cleared.
TEST(FullscreenDwellRuleRestTest, EndsHalfASecondAfterTheRestStarted) {
    FullscreenDwellRule rule;
    EXPECT_FALSE(rule.RestEnds());
    rule.OnActivity(TimeVal::FromMilliseconds(100), {{0, 0}, 0, false}, kHidden, true);
    EXPECT_EQ(rule.RestEnds(), TimeVal::FromMilliseconds(600));
    rule.OnRestTimer(TimeVal::FromMilliseconds(600), {{0, 0}, 50, false}, kHidden, true);
    EXPECT_FALSE(rule.RestEnds());
}

}  // namespace
}  // namespace vopa
