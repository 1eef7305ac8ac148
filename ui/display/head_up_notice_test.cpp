/*
 * Runs HeadUpNotice through rows of timed calls on a manual clock, so no row waits for real time.
 * Small factories make the calls; the test body moves the clock to a step's time, makes its call,
 * then compares visibility and text.
 */
#include "ui/display/head_up_notice.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/testing/manual_clock.h"

namespace vopa {
namespace {

// One step of a row: at `ms`, a call, then what shows.
struct Step {
    // Counted from the start of the row, not from the step before; the steps stand in rising
    // order.
    int ms;
    std::function<void(HeadUpNotice&)> call;
    bool visible;
    // The text outlives the notice, so it is expected even where nothing shows.
    const char* text;
};

struct NoticeCase {
    const char* name;
    std::vector<Step> steps;
};

// Captures only the pointer, which suits the string literals in the table.
auto Show(const char* text) {
    return [text](HeadUpNotice& notice) { notice.Show(text); };
}
auto Hide(const char* text) {
    return [text](HeadUpNotice& notice) { notice.Hide(text); };
}
auto Active(bool active) {
    return [active](HeadUpNotice& notice) { notice.SetWindowActive(active); };
}
// For steps in which only time passes.
void Nothing(HeadUpNotice&) {}

class HeadUpNoticeTest : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(HeadUpNoticeTest, FollowsTheTable) {
    testing::ManualClock clock;
    HeadUpNotice notice(clock.AsClock());
    int now = 0;
    for (const Step& step : GetParam().steps) {
        // Turns the row's absolute times into advances: from 1000 to 2499 by way of 2000 is 1000,
        // then 499.
        clock.AdvanceMilliseconds(step.ms - now);
        now = step.ms;
        step.call(notice);
        SCOPED_TRACE(step.ms);
        EXPECT_EQ(notice.visible(), step.visible);
        EXPECT_EQ(notice.text(), step.text);
    }
}

// In the first row "b" comes at 1000 and lives until 1000 + 1500 = 2500, so it shows at 2499 and
// not at 2500. Time spent inactive doesn't extend a notice: one given at 0 still ends at 1500.
INSTANTIATE_TEST_SUITE_P(
    Table, HeadUpNoticeTest,
    ::testing::Values(
        NoticeCase{"SecondNoticeRestartsTheTime",
                   {{0, Show("a"), true, "a"},
                    {1000, Show("b"), true, "b"},
                    {2000, Nothing, true, "b"},
                    {2499, Nothing, true, "b"},
                    {2500, Nothing, false, "b"}}},
        NoticeCase{"HiddenByAnotherTextStays",
                   {{0, Show("a"), true, "a"}, {100, Hide("b"), true, "a"}, {200, Hide("a"), false, "a"}}},
        NoticeCase{"HiddenByAnEmptyText", {{0, Show("a"), true, "a"}, {100, Hide(""), false, "a"}}},
        NoticeCase{"ReactivatedWhileLive",
                   {{0, Show("a"), true, "a"}, {500, Active(false), false, "a"}, {1000, Active(true), true, "a"},
                    {1500, Nothing, false, "a"}}},
        NoticeCase{"ReactivatedTooLate",
                   {{0, Show("a"), true, "a"}, {500, Active(false), false, "a"}, {2000, Active(true), false, "a"}}},
        NoticeCase{"ANewNoticeShowsInAnInactiveWindow",
                   {{0, Active(false), false, ""}, {100, Show("a"), true, "a"}, {200, Hide("a"), false, "a"},
                    {300, Active(true), false, "a"}}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vopa
