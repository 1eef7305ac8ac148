/*
 * Edits one keyboard mapping in place and turns it into display text. The source modifiers live in
 * one of two masks, by group or by left and right side, and SetIndividualModifiers moves them
 * between the two. The target modifiers are kept as left side bits.
 */
#include "ui/settings/key_mapping_edit.h"

#include <utility>

#include "base/logging/log.h"
#include "contacts/input_profile_texts.h"

namespace vopa {

// Each row pairs a group bit with its left and right side bits, such as 0x4 with 0x10 and 0x20.
const std::array<EditableModifier, 4>& EditableModifiers() {
    static constexpr std::array<EditableModifier, 4> kModifiers{{
        {0x1, 0x01, 0x02, "\u21e7 Shift", "Left \u21e7 Shift", "Right \u21e7 Shift"},
        {0x2, 0x04, 0x08, "Control", "Left Control", "Right Control"},
        {0x4, 0x10, 0x20, "Alt", "Left Alt", "Right Alt"},
        {0x8, 0x40, 0x80, "\u229e Win", "Left \u229e Win", "Right \u229e Win"},
    }};
    return kModifiers;
}

const std::vector<uint32_t>& KeyChoiceCodes() {
    static const std::vector<uint32_t> codes = [] {
        std::vector<uint32_t> list{
            0,         0x200ff63, 0x200ff50, 0x200ff57, 0x200ff51, 0x200ff52, 0x200ff54, 0x200ff53, 0x200ff0d,
            0x200ff09, 0x20,      0x200ff13, 0x200ff6b, 0x200ffff, 0x200ff1b, 0x200ff61, 0x200ff14, 0x200ff55,
            0x200ff56,
        };
        // The end is inclusive, which adds 18 consecutive codes.
        for (uint32_t f = 0x200ffbe; f <= 0x200ffcf; ++f) list.push_back(f);
        return list;
    }();
    return codes;
}

KeyMappingEdit::KeyMappingEdit(client::InputProfileKeyboardMapping& mapping, std::shared_ptr<LogComponent> log)
    : mapping_(mapping), log_(std::move(log)) {}

KeyMappingEdit::FromState KeyMappingEdit::FromModifierState(uint32_t group) const {
    // Only one source mask may be non-zero; if both are, every group reads as NotSet.
    if (mapping_.from_modifiers() != 0) {
        if (mapping_.from_side_modifiers() != 0) {
            VOPA_LOG_INFO(log_, "Modifier and modifier group are valid. Should not be");
            return FromState::NotSet;
        }
        return (mapping_.from_modifiers() & group) ? FromState::Group : FromState::NotSet;
    }
    // Each right bit sits just above its left bit.
    const uint32_t left = GroupToLeftSideModifiers(group);
    const uint32_t right = left << 1;
    const uint32_t side = mapping_.from_side_modifiers();
    // Left is tested first and wins when both bits are set.
    if (side & left) return FromState::LeftSide;
    if (side & right) return FromState::RightSide;
    return FromState::NotSet;
}

void KeyMappingEdit::SetFromGroupModifiers(uint32_t groupMask) { mapping_.set_from_modifiers(groupMask); }

void KeyMappingEdit::ChooseFromSide(const EditableModifier& modifier, bool right) {
    const uint32_t side = mapping_.from_side_modifiers();
    // Drops the opposite side, then toggles the chosen one. Right Shift on 0x01 gives 0x02;
    // choosing it again gives 0.
    mapping_.set_from_side_modifiers(right ? modifier.right ^ (side & ~modifier.left)
                                           : modifier.left ^ (side & ~modifier.right));
}

void KeyMappingEdit::SetToModifiers(uint32_t groupMask) { mapping_.set_to_modifiers(GroupToLeftSideModifiers(groupMask)); }

void KeyMappingEdit::SetIndividualModifiers(bool individual) {
    if (individual) {
        // Converts before clearing the old mask. A group becomes its left key, so 0x4 turns into
        // 0x10.
        mapping_.set_from_side_modifiers(GroupToLeftSideModifiers(mapping_.from_modifiers()));
        mapping_.set_from_modifiers(0);
    } else {
        mapping_.set_from_modifiers(SideToGroupModifiers(mapping_.from_side_modifiers()));
        mapping_.set_from_side_modifiers(0);
    }
}

void KeyMappingEdit::SetFromKey(uint32_t key) { mapping_.set_from_key(key); }

void KeyMappingEdit::SetToKey(uint32_t key) { mapping_.set_to_key(key); }

std::string KeyMappingEdit::FromText(bool individual) const {
    if (individual) return SideKeyCombinationText(mapping_.from_side_modifiers(), mapping_.from_key());
    // Group bits become left side bits first, the form in which ToText passes its modifiers.
    return KeyCombinationText(GroupToLeftSideModifiers(mapping_.from_modifiers()), mapping_.from_key());
}

std::string KeyMappingEdit::ToText() const { return KeyCombinationText(mapping_.to_modifiers(), mapping_.to_key()); }

}  // namespace vopa
