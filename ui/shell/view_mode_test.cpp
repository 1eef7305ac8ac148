/*
 * Checks the tile sizes, the page choice and the slider rule at their edges.
 */
#include "ui/shell/view_mode.h"

#include <gtest/gtest.h>

namespace vopa::view_mode {
namespace {

TEST(ViewModeTest, TileSizeFollowsTheSlider) {
    struct Case {
        int value;
        QSize tile;
    };
    // Values are truncated, not rounded: at 99 the height works out at about 294.69 and gives 294.
    for (const Case& c : {Case{40, {114, 76}}, Case{50, {150, 100}}, Case{99, {442, 294}}}) {
        EXPECT_EQ(TileSize(c.value), c.tile) << c.value;
    }
}

TEST(ViewModeTest, PagesWithoutComputersFollowTheSignInStateWhateverTheMode) {
    for (int mode : {kIcons, kList}) {
        EXPECT_EQ(PageFor(mode, false, kSignedOut), kSignInPage);
        // States 0 and 2 both stand for anything other than signed out.
        EXPECT_EQ(PageFor(mode, false, 0), kZeroComputersPage);
        EXPECT_EQ(PageFor(mode, false, 2), kZeroComputersPage);
        EXPECT_EQ(PageFor(mode, true, kSignedOut), mode);
    }
}

TEST(ViewModeTest, TheSliderShowsOnlyWithTheIconView) {
    EXPECT_TRUE(IsSliderShown(kIcons, kIcons));
    EXPECT_FALSE(IsSliderShown(kList, kList));
    // The mode is still icons here, so it is the page that hides the slider.
    EXPECT_FALSE(IsSliderShown(kIcons, kSignInPage));
    EXPECT_FALSE(IsSliderShown(kIcons, kZeroComputersPage));
}

}  // namespace
}  // namespace vopa::view_mode
