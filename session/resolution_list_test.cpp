/*
 * Tests the resolution list through its order as well as its contents. Fixed examples pin where
 * screen, landscape and portrait sizes land, what is dropped and how odd or huge sides are
 * rounded; a randomised test then checks the general rules. Results are turned into width and
 * height pairs, whose built-in comparison matches the size order used within a tier.
 */
#include "session/resolution_list.h"

#include <algorithm>
#include <random>
#include <set>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vopa {
namespace {

using Sizes = std::vector<std::pair<int32_t, int32_t>>;

Sizes SizesOf(const std::vector<DisplayResolution>& list) {
    Sizes sizes;
    for (const DisplayResolution& entry : list) sizes.emplace_back(entry.width, entry.height);
    return sizes;
}

// Gives -1 for a size not in the list. A "less than" check on two positions would therefore also
// pass if the first size were missing.
std::ptrdiff_t IndexOf(const Sizes& sizes, int32_t width, int32_t height) {
    const auto found = std::find(sizes.begin(), sizes.end(), std::pair{width, height});
    return found == sizes.end() ? -1 : found - sizes.begin();
}

// The set removes the repeated sizes and sorts by width, then height, the order expected of the
// list. Checking the height is enough, as no common width is below 1024.
Sizes LandscapeCommons() {
    std::set<std::pair<int32_t, int32_t>> unique;
    for (const Size& size : CommonResolutions) {
        if (size.height >= kMinResolutionHeight) unique.emplace(size.width, size.height);
    }
    return {unique.begin(), unique.end()};
}

TEST(ResolutionListTest, WithoutSourcesOffersTheCommonSizesLandscapeFirst) {
    const Sizes sizes = SizesOf(ResolutionList({}));
    const Sizes landscape = LandscapeCommons();
    // Ensures that the iterators below stay within the list and that a portrait part remains.
    ASSERT_GT(sizes.size(), landscape.size());
    EXPECT_EQ(Sizes(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(landscape.size())), landscape);
    const Sizes portrait(sizes.begin() + static_cast<std::ptrdiff_t>(landscape.size()), sizes.end());
    EXPECT_TRUE(std::is_sorted(portrait.begin(), portrait.end()));
    for (const auto& [width, height] : portrait) EXPECT_LT(width, height);
    EXPECT_NE(IndexOf(portrait, 1080, 1920), -1);
    // Turning 1024 x 768 makes it too narrow, while 1280 x 720 is too low as it stands.
    EXPECT_EQ(IndexOf(sizes, 768, 1024), -1);
    EXPECT_EQ(IndexOf(sizes, 1280, 720), -1);
    // This is 1280 x 1024 turned, the narrowest portrait form that passes the minimum.
    EXPECT_EQ(portrait.front(), (std::pair<int32_t, int32_t>{1024, 1280}));
}

TEST(ResolutionListTest, ScreenSizesComeFirstUnlessTheyAreCommon) {
    const Sizes sizes = SizesOf(ResolutionList({{{1920, 1080}, {1920, 1040}, true}}));
    // The only size left in tier 0: 1920 x 1080 is also added as a common size in tier 2, and the
    // later tier wins.
    EXPECT_EQ(sizes[0], (std::pair<int32_t, int32_t>{1920, 1040}));
    // 1920 x 1080 is also common, so it is offered with the common sizes.
    EXPECT_EQ(sizes[1], (std::pair<int32_t, int32_t>{1024, 768}));
    EXPECT_GT(IndexOf(sizes, 1920, 1080), IndexOf(sizes, 1680, 1050));
    // Halving either side of this screen falls below a minimum, 960 in width or 540 in height.
    EXPECT_EQ(IndexOf(sizes, 960, 1080), -1);
    EXPECT_EQ(IndexOf(sizes, 1920, 540), -1);
    // The available area turned is no common size and stays with the landscape ones.
    EXPECT_LT(IndexOf(sizes, 1040, 1920), IndexOf(sizes, 1152, 864));
    // Turned, 1920 x 1080 is derived at tier 2 but is also a common portrait size at tier 3, so it
    // follows 6016 x 3384, the last of tier 2.
    EXPECT_GT(IndexOf(sizes, 1080, 1920), IndexOf(sizes, 6016, 3384));
}

// `source` is the only source given, and `absent` is a size that must not appear, either the
// unrounded input or what a too small input would round to.
struct RoundingCase {
    ResolutionSource source;
    std::pair<int32_t, int32_t> offered;  // {0, 0}: nothing of its own
    std::pair<int32_t, int32_t> absent;
};

class ResolutionListRoundingTest : public ::testing::TestWithParam<RoundingCase> {};

TEST_P(ResolutionListRoundingTest, DropsSmallSizesBeforeRoundingUpToEven) {
    const Sizes sizes = SizesOf(ResolutionList({GetParam().source}));
    if (GetParam().offered.first != 0) {
        // An accepted source is alone in tier 0 as long as its rounded size is not a common one,
        // so it must come first.
        EXPECT_EQ(sizes[0], GetParam().offered);
    }
    EXPECT_EQ(IndexOf(sizes, GetParam().absent.first, GetParam().absent.second), -1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResolutionListRoundingTest,
                         ::testing::Values(RoundingCase{{{1365, 769}, {}, false}, {1366, 770}, {1365, 769}},
                                           RoundingCase{{{1023, 800}, {}, false}, {0, 0}, {1024, 800}},
                                           RoundingCase{{{1100, 767}, {}, false}, {0, 0}, {1100, 768}},
                                           RoundingCase{{{1025, 1025}, {}, false}, {1026, 1026}, {1025, 1025}}));

TEST(ResolutionListTest, AScreenOf1365x768Offers1366x768) {
    const Sizes sizes = SizesOf(ResolutionList({{{1365, 768}, {}, false}}));
    // Looked up anywhere rather than at the front, because the rounded size is a common one and
    // moves to tier 2.
    EXPECT_NE(IndexOf(sizes, 1366, 768), -1);
    EXPECT_EQ(IndexOf(sizes, 1365, 768), -1);
}

TEST(ResolutionListTest, HugeSizesDoNotOverflow) {
    const Sizes sizes = SizesOf(ResolutionList({{{2147483647, 2147483647}, {}, false}}));
    // Both sides are odd and at the type's limit, where rounding up has to step down by one
    // instead.
    EXPECT_EQ(sizes[0], (std::pair<int32_t, int32_t>{2147483646, 2147483646}));
}

// Random screens and stored sizes: whatever comes in, the list holds each
// size once, at most 96, with even sides of at least 1024 x 768, and is at
// most six ascending runs (one per tier).
TEST(ResolutionListTest, PropertiesHoldForRandomSources) {
    // The fixed seed repeats the same sources on the next run, so a failure can be reproduced.
    std::mt19937 random(20260101);
    std::uniform_int_distribution<int32_t> side(300, 8000);
    std::uniform_int_distribution<int> count(0, 6);
    for (int round = 0; round < 300; ++round) {
        std::vector<ResolutionSource> sources;
        for (int n = count(random); n > 0; --n) {
            const Size size{side(random), side(random)};
            // The available height is the full height less 7 to 200, like a screen with a strip
            // taken off.
            const Size available{size.width, std::max(1, size.height - side(random) / 40)};
            sources.push_back({size, available, random() % 2 == 0});
        }
        const auto list = ResolutionList(sources);
        ASSERT_LE(list.size(), kMaxResolutions);
        const Sizes sizes = SizesOf(list);
        EXPECT_EQ(std::set(sizes.begin(), sizes.end()).size(), sizes.size());
        int descents = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].refreshRate, 60);
            EXPECT_EQ(list[i].width % 2, 0);
            EXPECT_EQ(list[i].height % 2, 0);
            EXPECT_GE(list[i].width, kMinResolutionWidth);
            EXPECT_GE(list[i].height, kMinResolutionHeight);
            // Sizes rise within a tier, so a drop can occur only where a new tier begins. Tiers 0
            // to 5 have five such borders.
            if (i > 0 && sizes[i] < sizes[i - 1]) ++descents;
        }
        EXPECT_LE(descents, 5);
    }
}

}  // namespace
}  // namespace vopa
