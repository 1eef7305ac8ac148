/*
 * Drives KeyMappingEdit over a real InputProfileKeyboardMapping: a test fills the mapping, builds
 * an edit on it, calls one or more setters and reads the result from the same mapping, because the
 * edit writes into it at once. Two parameterised suites cover the side toggling and the reading of
 * the from side; the plain tests cover the key list, the log line and the conversions. The
 * expected numbers rest on group bits 1, 2, 4 and 8 for Shift, Control, Alt and Win, and on
 * left/right side bits 0x01/0x02, 0x04/0x08, 0x10/0x20 and 0x40/0x80.
 */
#include "ui/settings/key_mapping_edit.h"

#include <gtest/gtest.h>

#include <set>

#include "base/logging/logger.h"
#include "base/testing/instance_capture.h"
#include "contacts/input_profile_texts.h"

namespace vopa {
namespace {

using client::InputProfileKeyboardMapping;

std::shared_ptr<LogComponent> Log() { return Logger::Instance()->GetComponent("editkeymapping"); }

TEST(KeyChoiceCodesTest, EachKeyOnceInTheListedOrder) {
    const std::vector<uint32_t> expected{
        0,         0x200ff63, 0x200ff50, 0x200ff57, 0x200ff51, 0x200ff52, 0x200ff54, 0x200ff53,
        0x200ff0d, 0x200ff09, 0x20,      0x200ff13, 0x200ff6b, 0x200ffff, 0x200ff1b, 0x200ff61,
        0x200ff14, 0x200ff55, 0x200ff56, 0x200ffbe, 0x200ffbf, 0x200ffc0, 0x200ffc1, 0x200ffc2,
        0x200ffc3, 0x200ffc4, 0x200ffc5, 0x200ffc6, 0x200ffc7, 0x200ffc8, 0x200ffc9, 0x200ffca,
        0x200ffcb, 0x200ffcc, 0x200ffcd, 0x200ffce, 0x200ffcf,
    };
    EXPECT_EQ(KeyChoiceCodes(), expected);
    // A set drops duplicates, so 37 distinct texts for 37 codes means that no two entries, the
    // empty one included, look the same to the user.
    std::set<std::string> texts;
    for (const uint32_t code : KeyChoiceCodes()) texts.insert(KeyDisplayName(code));
    EXPECT_EQ(texts.size(), 37u);
}

struct SideCase {
    const char* label;
    uint32_t sideBefore;
    int modifier;  // index into EditableModifiers
    bool right;
    uint32_t sideAfter;
};
// GoogleTest finds this overload by argument type and prints the label; without it a failing case
// would show as raw bytes.
void PrintTo(const SideCase& c, std::ostream* out) { *out << c.label; }

class KeyMappingSideTest : public ::testing::TestWithParam<SideCase> {};

TEST_P(KeyMappingSideTest, ChoosingASideTogglesItAndClearsTheOther) {
    InputProfileKeyboardMapping mapping;
    mapping.set_from_side_modifiers(GetParam().sideBefore);
    KeyMappingEdit edit(mapping, Log());
    edit.ChooseFromSide(EditableModifiers()[GetParam().modifier], GetParam().right);
    EXPECT_EQ(mapping.from_side_modifiers(), GetParam().sideAfter);
    // Presence is checked as well as the value: switching the last side off has to store an
    // explicit 0, not clear the field.
    EXPECT_TRUE(mapping.has_from_side_modifiers());
}

// Choosing a side that is already set switches it off, so 0x02 with right Shift becomes 0. With
// both Win sides set (0xc0), either choice gives 0: the chosen bit is toggled off and the other is
// cleared. Bits of other modifiers stay, as in 0x04 plus left Alt 0x10 giving 0x14.
INSTANTIATE_TEST_SUITE_P(Sides, KeyMappingSideTest,
                         ::testing::Values(SideCase{"RightShiftOverLeft", 0x01, 0, true, 0x02},
                                           SideCase{"RightShiftAgain", 0x02, 0, true, 0x00},
                                           SideCase{"LeftAltKeepsControl", 0x04, 2, false, 0x14},
                                           SideCase{"LeftWinOverBoth", 0xc0, 3, false, 0x00},
                                           SideCase{"RightWinOverBoth", 0xc0, 3, true, 0x00}),
                         [](const auto& info) { return std::string(info.param.label); });

struct StateCase {
    const char* label;
    uint32_t group;
    uint32_t side;
    uint32_t bit;
    KeyMappingEdit::FromState state;
};
void PrintTo(const StateCase& c, std::ostream* out) { *out << c.label; }

class KeyMappingStateTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(KeyMappingStateTest, ReadsTheFromSide) {
    InputProfileKeyboardMapping mapping;
    mapping.set_from_modifiers(GetParam().group);
    mapping.set_from_side_modifiers(GetParam().side);
    EXPECT_EQ(KeyMappingEdit(mapping, Log()).FromModifierState(GetParam().bit), GetParam().state);
}

using State = KeyMappingEdit::FromState;
// Group mask 6 is Control and Alt, so bit 2 reads as Group and bit 1 as NotSet. Side mask 0x0c
// holds both Control sides and reads as LeftSide. BothMasks expects NotSet although each mask on
// its own would name Control.
INSTANTIATE_TEST_SUITE_P(States, KeyMappingStateTest,
                         ::testing::Values(StateCase{"GroupSet", 6, 0, 2, State::Group},
                                           StateCase{"GroupUnset", 6, 0, 1, State::NotSet},
                                           StateCase{"LeftSide", 0, 0x04, 2, State::LeftSide},
                                           StateCase{"RightSide", 0, 0x08, 2, State::RightSide},
                                           StateCase{"LeftWinsOverRight", 0, 0x0c, 2, State::LeftSide},
                                           StateCase{"OtherSide", 0, 0x04, 1, State::NotSet},
                                           StateCase{"BothMasks", 2, 0x04, 2, State::NotSet}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(KeyMappingEditTest, BothMasksSetIsLoggedAtInfo) {
    // The capture has to exist before the call, or the line would be logged unseen.
    testing::InstanceCapture log;
    InputProfileKeyboardMapping mapping;
    mapping.set_from_modifiers(2);
    mapping.set_from_side_modifiers(4);
    KeyMappingEdit(mapping, Log()).FromModifierState(2);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Modifier and modifier group are valid. Should not be"});
}

TEST(KeyMappingEditTest, IndividualModifiersConvertBetweenTheForms) {
    InputProfileKeyboardMapping mapping;
    mapping.set_from_modifiers(6);
    KeyMappingEdit edit(mapping, Log());
    edit.SetIndividualModifiers(true);
    // Group 6 becomes the left bits of Control and Alt, 0x04 + 0x10 = 0x14.
    EXPECT_EQ(mapping.from_side_modifiers(), 0x14u);
    EXPECT_EQ(mapping.from_modifiers(), 0u);
    EXPECT_TRUE(mapping.has_from_modifiers());
    edit.SetIndividualModifiers(false);
    EXPECT_EQ(mapping.from_modifiers(), 6u);
    EXPECT_EQ(mapping.from_side_modifiers(), 0u);
    EXPECT_TRUE(mapping.has_from_side_modifiers());

    // Right sides fold into the same group bits: 0x28 is right Control 0x08 plus right Alt 0x20,
    // which gives 6 again, so the side is lost on the way back.
    mapping.set_from_modifiers(0);
    mapping.set_from_side_modifiers(0x28);
    edit.SetIndividualModifiers(false);
    EXPECT_EQ(mapping.from_modifiers(), 6u);
}

TEST(KeyMappingEditTest, ToButtonsWriteLeftBitsOnly) {
    InputProfileKeyboardMapping mapping;
    // The old value holds the four right bits; the new mask replaces it whole, so 0x9 (Shift and
    // Win) leaves 0x01 + 0x40 = 0x41.
    mapping.set_to_modifiers(0xaa);
    KeyMappingEdit edit(mapping, Log());
    edit.SetToModifiers(0x9);
    EXPECT_EQ(mapping.to_modifiers(), 0x41u);
    EXPECT_EQ(edit.ToText(), "\u21e7 Shift - \u229e Win");
}

}  // namespace
}  // namespace vopa
