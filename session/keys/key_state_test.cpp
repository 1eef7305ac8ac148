/*
 * Checks the held-key state by applying one event to a prepared state and comparing the reported
 * change, both masks and the key list. The table covers presses, repeats and releases of modifiers
 * and plain keys, including releases that reach a held key by its other letter case or its scan
 * code. A separate test covers lookups and clearing.
 */
#include "session/keys/key_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "session/keys/remote_key_code.h"

namespace vopa::keys {
namespace {

// With the default scan code of -1 a match has to come from the key code, as when 0x41 repeats a
// held 0x61.
KeyEvent Down(int32_t rdk, int32_t scanCode = -1) { return {rdk, 0, true, scanCode}; }
KeyEvent Up(int32_t rdk, int32_t scanCode = -1) { return {rdk, 0, false, scanCode}; }

// The last four fields are what Apply must return and leave behind once `before` has been applied.
struct ApplyCase {
    const char* name;
    std::vector<KeyEvent> before;
    KeyEvent event;
    bool changed;
    uint32_t sideModifiers;
    uint32_t groupModifiers;
    std::vector<KeyEvent> pressedKeys;
};

class KeyStateApplyTest : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(KeyStateApplyTest, TracksModifiersAndKeysOncePerPhysicalKey) {
    const ApplyCase& c = GetParam();
    KeyState state;
    state.ApplyAll(c.before);
    EXPECT_EQ(state.Apply(c.event), c.changed);
    EXPECT_EQ(state.sideModifiers(), c.sideModifiers);
    EXPECT_EQ(state.groupModifiers(), c.groupModifiers);
    EXPECT_EQ(state.pressedKeys(), c.pressedKeys);
}

// With both Shift keys down, releasing Shift_L leaves the 0x02 of Shift_R, and the group mask
// stays 1 because the right side still holds it.
INSTANTIATE_TEST_SUITE_P(
    Events, KeyStateApplyTest,
    ::testing::Values(ApplyCase{"ModifierPress", {}, Down(rdk::Alt_R), true, 0x20, 4, {}},
                      ApplyCase{"ModifierRepeat", {Down(rdk::Alt_R)}, Down(rdk::Alt_R), false, 0x20, 4, {}},
                      ApplyCase{"OtherSideRelease", {Down(rdk::Alt_R)}, Up(rdk::Alt_L), false, 0x20, 4, {}},
                      ApplyCase{"OneSideOfTwoReleased",
                                {Down(rdk::Shift_L), Down(rdk::Shift_R)},
                                Up(rdk::Shift_L),
                                true,
                                0x02,
                                1,
                                {}},
                      ApplyCase{"KeyPress", {Down(0x61)}, Down(0x62), true, 0, 0, {Down(0x61), Down(0x62)}},
                      ApplyCase{"RepeatKeepsTheFirstPress", {Down(0x61, 0x1E)}, Down(0x41), false, 0, 0, {Down(0x61, 0x1E)}},
                      ApplyCase{"ReleaseInOtherCase", {Down(0x41), Down(0x62)}, Up(0x61), true, 0, 0, {Down(0x62)}},
                      ApplyCase{"ReleaseByScanCode", {Down(0x61, 0x1E)}, Up(rdk::F1, 0x1E), true, 0, 0, {}},
                      ApplyCase{"ReleaseNotHeld", {Down(0x61)}, Up(0x62), false, 0, 0, {Down(0x61)}}),
    [](const auto& info) { return info.param.name; });

TEST(KeyStateTest, IsPressedLooksAtTheMaskOrTheKeys) {
    KeyState state;
    EXPECT_TRUE(state.ApplyAll({Down(rdk::Control_R), Down(0x41), Up(0x7A)}));
    // A release of a key not held changes nothing by itself; the batch above reported a change
    // because of its two presses.
    EXPECT_FALSE(state.ApplyAll({Up(0x7A)}));
    EXPECT_TRUE(state.IsPressed(rdk::Control_R));
    EXPECT_FALSE(state.IsPressed(rdk::Control_L));
    EXPECT_TRUE(state.IsPressed(0x61));
    EXPECT_FALSE(state.IsPressed(0x62));
    state.Clear();
    EXPECT_EQ(state, KeyState());
}

}  // namespace
}  // namespace vopa::keys
