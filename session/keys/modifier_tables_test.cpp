/*
 * Pins down the mask conversions and the exact order of modifier events. The parameterized test
 * compares whole event lists from ModifierTransitions, and the plain tests check the lookups
 * against masks worked out from the tables.
 */
#include "session/keys/modifier_tables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vopa::keys {
namespace {

// Down and Up build events as ModifierTransitions does, with 0 in the second field and -1 as the
// scan code.
KeyEvent Down(int32_t rdk) { return {rdk, 0, true, -1}; }
KeyEvent Up(int32_t rdk) { return {rdk, 0, false, -1}; }

struct TransitionCase {
    uint32_t from;
    uint32_t to;
    std::vector<KeyEvent> events;
};

class ModifierTransitionsTest : public ::testing::TestWithParam<TransitionCase> {};

TEST_P(ModifierTransitionsTest, ReleasesInReverseThenPressesInTableOrder) {
    const TransitionCase& c = GetParam();
    EXPECT_EQ(ModifierTransitions(c.from, c.to), c.events);
}

// The cases cover equal masks, which give no events, all eight keys pressed and released, and a
// mixed change. In the mixed one, 0x14 holds Control_L and Alt_L while 0x41 holds Shift_L and
// Super_L, so two releases precede two presses.
INSTANTIATE_TEST_SUITE_P(
    Masks, ModifierTransitionsTest,
    ::testing::Values(TransitionCase{0x14, 0x14, {}}, TransitionCase{0, 0, {}},
                      TransitionCase{0, 0xFF,
                                     {Down(rdk::Shift_L), Down(rdk::Shift_R), Down(rdk::Control_L),
                                      Down(rdk::Control_R), Down(rdk::Alt_L), Down(rdk::Alt_R), Down(rdk::Super_L),
                                      Down(rdk::Super_R)}},
                      TransitionCase{0xFF, 0,
                                     {Up(rdk::Super_R), Up(rdk::Super_L), Up(rdk::Alt_R), Up(rdk::Alt_L),
                                      Up(rdk::Control_R), Up(rdk::Control_L), Up(rdk::Shift_R), Up(rdk::Shift_L)}},
                      TransitionCase{0x14, 0x41,
                                     {Up(rdk::Alt_L), Up(rdk::Control_L), Down(rdk::Shift_L), Down(rdk::Super_L)}},
                      // Bits beyond the eight keys are no keys.
                      TransitionCase{0x100, 0x02, {Down(rdk::Shift_R)}}));

TEST(ModifierMasksTest, GroupAndSideMasksConvertThroughTheGroupTable) {
    EXPECT_EQ(GroupToSideMask(0), 0u);
    EXPECT_EQ(GroupToSideMask(kShiftGroup), 0x03u);
    // Control gives 0x04 and 0x08, Win gives 0x40 and 0x80; together they make 0xCC.
    EXPECT_EQ(GroupToSideMask(kControlGroup | kWinGroup), 0xCCu);
    EXPECT_EQ(GroupToSideMask(0xF), 0xFFu);
    EXPECT_EQ(SideToGroupMask(0x20), kAltGroup);
    // One side is enough to set a group: 0x41 holds only the left Shift and left Win keys.
    EXPECT_EQ(SideToGroupMask(0x41), kShiftGroup | kWinGroup);
    EXPECT_EQ(SideToGroupMask(0xFF), 0xFu);
}

TEST(ModifierMasksTest, SideModifierRdksListsTheMaskInTableOrder) {
    // 0x90 is 0x10 for Alt_L plus 0x80 for Super_R.
    EXPECT_THAT(SideModifierRdks(0x90), ::testing::ElementsAre(rdk::Alt_L, rdk::Super_R));
    EXPECT_THAT(SideModifierRdks(0), ::testing::IsEmpty());
}

TEST(ModifierMasksTest, FindSideModifierKnowsOnlyTheEightKeys) {
    EXPECT_EQ(FindSideModifier(rdk::Control_R)->sideBit, 0x08u);
    // Caps Lock has no row in the table, so the lookup comes back empty.
    EXPECT_FALSE(FindSideModifier(rdk::Caps_Lock));
    EXPECT_FALSE(FindSideModifier(0xFFE1));  // the keysym without its flag is a character
}

}  // namespace
}  // namespace vopa::keys
