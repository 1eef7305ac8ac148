/*
 * Converts between side masks, group masks and key codes by walking the two constant tables. Bits
 * that match no row are ignored, and the row order sets the order of the results.
 */
#include "session/keys/modifier_tables.h"

namespace vopa::keys {

std::optional<SideModifierKey> FindSideModifier(int32_t rdk) {
    for (const SideModifierKey& key : SideModifierKeys) {
        if (key.rdk == rdk) return key;
    }
    return std::nullopt;
}

uint32_t GroupToSideMask(uint32_t groupMask) {
    uint32_t sideMask = 0;
    for (const ModifierGroup& group : ModifierGroups) {
        // A group doesn't tell left from right, so both sides are set: Alt_R's 0x20 becomes group
        // 4, which converts back to 0x30.
        if (groupMask & group.groupBit) sideMask |= group.leftSideBit | group.rightSideBit;
    }
    return sideMask;
}

uint32_t SideToGroupMask(uint32_t sideMask) {
    uint32_t groupMask = 0;
    for (const ModifierGroup& group : ModifierGroups) {
        if (sideMask & (group.leftSideBit | group.rightSideBit)) groupMask |= group.groupBit;
    }
    return groupMask;
}

std::vector<int32_t> SideModifierRdks(uint32_t sideMask) {
    std::vector<int32_t> rdks;
    for (const SideModifierKey& key : SideModifierKeys) {
        if (sideMask & key.sideBit) rdks.push_back(key.rdk);
    }
    return rdks;
}

std::vector<KeyEvent> ModifierTransitions(uint32_t fromMask, uint32_t toMask) {
    std::vector<KeyEvent> events;
    for (const SideModifierKey& key : SideModifierKeys) {
        if (!((fromMask ^ toMask) & key.sideBit)) continue;
        const bool down = (toMask & key.sideBit) != 0;
        const KeyEvent event{key.rdk, 0, down, -1};
        if (down) {
            events.push_back(event);
        } else {
            // Putting each release in front reverses the releases and keeps them ahead of the
            // presses. From 0x14 to 0x41, Control_L up goes before Shift_L down, then Alt_L up
            // before both, and Super_L down ends the list.
            events.insert(events.begin(), event);
        }
    }
    return events;
}

}  // namespace vopa::keys
