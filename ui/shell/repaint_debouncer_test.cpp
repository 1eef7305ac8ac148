#include "ui/shell/repaint_debouncer.h"

#include <gtest/gtest.h>

#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"

namespace vopa {
namespace {

TEST(RepaintDebouncerTest, ABurstOfFramesRepaintsOnceASecondAfterTheFirst) {
    testing::ManualClock clock;
    testing::ManualThreadRunner runner(clock);
    signals::signal<void()> frames;
    int repaints = 0;
    RepaintDebouncer debouncer(frames, &runner, [&] { ++repaints; });

    for (int i = 0; i < 100; ++i) frames();
    runner.RunFor(clock, TimeVal::FromMilliseconds(999));
    EXPECT_EQ(repaints, 0);
    runner.RunFor(clock, TimeVal::FromMilliseconds(1));
    EXPECT_EQ(repaints, 1);
    runner.RunFor(clock, TimeVal{5, 0});
    EXPECT_EQ(repaints, 1);

    frames();
    runner.RunFor(clock, TimeVal{1, 0});
    EXPECT_EQ(repaints, 2);
}

}  // namespace
}  // namespace vopa
