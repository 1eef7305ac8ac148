/*
 * Checks the virtual monitor choices on plain values: the count, the repeated modes and the
 * candidate sizes. The count test passes each result on to the display set, and the candidate test
 * passes its sources on to ResolutionList, so the latter depends on that function's ordering too.
 */
#include "session/controller/virtual_monitor_choices.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

TEST(VirtualMonitorChoicesTest, HowManyVirtualMonitorsAreAskedFor) {
    const struct {
        bool use;
        int32_t wanted;
        std::size_t screens;
        int32_t expected;
    } cases[] = {
        {true, 7, 2, 4},  {true, 4, 2, 4},  {true, 3, 2, 3},  {true, 0, 2, 2}, {true, 0, 1, 1},
        {true, -1, 2, -1}, {true, INT32_MIN, 2, INT32_MIN}, {false, 3, 2, 0},
    };
    for (const auto& c : cases) {
        const int32_t count = VirtualMonitorCount(c.use, c.wanted, c.screens);
        EXPECT_EQ(count, c.expected) << c.use << " " << c.wanted;
        // A negative count comes through unchanged and ends as an empty set, so -1 and INT32_MIN
        // both give size 0 here.
        EXPECT_EQ(VirtualDisplayChoices(count, {{1920, 1080, 60}}).size(), static_cast<std::size_t>(std::max(count, 0)));
    }
}

TEST(VirtualMonitorChoicesTest, EveryVirtualMonitorGetsTheSameModes) {
    const VirtualDisplaySet set = VirtualDisplayChoices(2, {{1920, 1080, 60}, {1280, 720, 60}});
    ASSERT_EQ(set.size(), 2u);
    // Equal in content and in order: the modes follow the order of the choices.
    EXPECT_EQ(set[0], set[1]);
    EXPECT_EQ(set[0], (std::vector<VirtualDisplayMode>{{1920, 1080, 60}, {1280, 720, 60}}));
}

TEST(VirtualMonitorChoicesTest, CandidatesAreTheScreensTheRecordsSizeAndTheStoredWindows) {
    // The first screen has 40 rows taken from its free area, which makes 1920x1040 a size of its
    // own; the second has its whole area free.
    const std::vector<ScreenArea> screens = {{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
                                             {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)}};
    const std::vector<ResolutionSource> sources =
        ResolutionCandidates(screens, QSize(1600, 900), {{1500, 1000}, {0, 0}});
    // Two screens, one fixed size and two stored sizes.
    ASSERT_EQ(sources.size(), 5u);
    EXPECT_EQ(sources[0].size, (Size{1920, 1080}));
    EXPECT_EQ(sources[0].secondSize, (Size{1920, 1040}));
    EXPECT_TRUE(sources[0].deriveSizes);
    EXPECT_EQ(sources[1].size, (Size{1280, 1024}));
    EXPECT_EQ(sources[2].size, (Size{1600, 900}));
    EXPECT_FALSE(sources[2].deriveSizes);
    EXPECT_EQ(sources[3].size, (Size{1500, 1000}));
    // An empty stored size is passed on as it is, not filtered out at this stage.
    EXPECT_EQ(sources[4].size, (Size{0, 0}));

    EXPECT_EQ(ResolutionCandidates(screens, std::nullopt, {}).size(), 2u) << "no size of the record's own";
    // Sizes of no common monitor come first: the stored window's and the free area.
    const std::vector<DisplayResolution> list = ResolutionList(sources);
    // Only the head of the list is checked; how many sizes follow is left open.
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0], (DisplayResolution{1500, 1000, 60}));
    EXPECT_EQ(list[1], (DisplayResolution{1920, 1040, 60}));
}

}  // namespace
}  // namespace vopa
