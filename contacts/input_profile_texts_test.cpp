/*
 * Checks the display texts through a table of labelled cases, each a function that makes a text
 * and the text expected. Some cases pass raw masks and codes; others take mappings from the
 * default profiles, so a change in those defaults can also fail here. A separate test covers the
 * two mask conversions.
 */
#include "contacts/input_profile_texts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "contacts/input_profile_defaults.h"

namespace vopa {
namespace {

// The text is a function so that it is computed inside the running test, not while the case table
// is being built.
struct TextCase {
    const char* label;
    std::function<std::string()> text;
    const char* expected;
};
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.label; }

class InputProfileTextsTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(InputProfileTextsTest, ReadsAsTheSettingsShowIt) { EXPECT_EQ(GetParam().text(), GetParam().expected); }

// Returned by value; the temporary lives until the end of the full expression, long enough for a
// case to read a mapping inside it.
client::InputProfile MacProfile() {
    client::InputProfile profile;
    MacProfileDefaults(profile);
    return profile;
}

client::InputProfile CommonProfile() {
    client::InputProfile profile;
    SetCommonProfileDefaults(profile);
    return profile;
}

// Mapping indexes refer to the order of the macOS defaults, so inserting a mapping there shifts
// these cases. In SidesInBitOrder 0xa1 is 0x01 + 0x20 + 0x80. GroupsInOrder sets both sides of
// every group and still expects each name once.
INSTANTIATE_TEST_SUITE_P(
    Texts, InputProfileTextsTest,
    ::testing::Values(
        TextCase{"NoKey", [] { return KeyDisplayName(0); }, ""},
        TextCase{"F9", [] { return KeyDisplayName(0x200ffc6); }, "F9"},
        TextCase{"F18", [] { return KeyDisplayName(0x200ffcf); }, "F18"},
        TextCase{"Letter", [] { return KeyDisplayName(0x61); }, "A"},
        TextCase{"NonAsciiLetter", [] { return KeyDisplayName(0xe9); }, "\u00c9"},
        TextCase{"Arrow", [] { return KeyDisplayName(0x200ff51); }, "\u25c4"},
        TextCase{"UnnamedKeysym", [] { return KeyDisplayName(0x200ff8d); }, "0x200FF8D"},
        TextCase{"NotACharacter", [] { return KeyDisplayName(0xd800); }, "0xD800"},
        TextCase{"LeftControlAlone", [] { return SideKeyCombinationText(0x04, 0); }, "Left Control"},
        TextCase{"TabAlone", [] { return KeyCombinationText(0, 0x200ff09); }, "Tab"},
        TextCase{"GroupsInOrder", [] { return KeyCombinationText(0xff, 0x200ff57); },
                 "\u21e7 Shift - Control - Alt - \u229e Win - End"},
        TextCase{"SidesInBitOrder", [] { return SideModifierDisplayNames(0xa1); },
                 "Left \u21e7 Shift - Right Alt - Right \u229e Win"},
        TextCase{"FromGroupMask",
                 [] { return FromCombinationText(MacProfile().keyboard_mappings().mappings(0)); },
                 "Control - Alt - Tab"},
        TextCase{"FromSideMask",
                 [] { return FromCombinationText(MacProfile().keyboard_mappings().mappings(13)); },
                 "Left Control"},
        TextCase{"ToSide", [] { return ToCombinationText(MacProfile().keyboard_mappings().mappings(7)); },
                 "\u21e7 Shift - \u229e Win - Z"},
        TextCase{"MacRightClick", [] { return MouseActionNames(MacProfile().mouse().right_click()); },
                 "Control - Left Click"},
        TextCase{"Scroll", [] { return MouseActionNames(CommonProfile().mouse().scroll()); }, "Scroll"},
        TextCase{"UnnamedButton", [] { return MouseActionNames(CommonProfile().mouse().pinch()); }, ""},
        TextCase{"FirstShortcut", [] { return ShortcutActionNames(1); }, "Zoom In"},
        TextCase{"LastShortcut", [] { return ShortcutActionNames(15); }, "Show Previous Tab"},
        TextCase{"ReservedShortcut", [] { return ShortcutActionNames(16); }, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ModifierMasksTest, GroupBitsBecomeLeftBitsAndEitherSideMakesTheGroup) {
    // 0x6 is groups 0x2 and 0x4, whose left bits are 0x04 and 0x10.
    EXPECT_EQ(GroupToLeftSideModifiers(0x6), 0x14u);
    EXPECT_EQ(GroupToLeftSideModifiers(0xf), 0x55u);
    // 0x28 holds right bits only, 0x08 and 0x20, and they still make groups 0x2 and 0x4.
    EXPECT_EQ(SideToGroupModifiers(0x28), 0x6u);
    // One left and one right bit, from the first and the last group.
    EXPECT_EQ(SideToGroupModifiers(0x81), 0x9u);
}

}  // namespace
}  // namespace vopa
