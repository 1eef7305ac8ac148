#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "session/keys/key_event.h"
#include "session/keys/remote_key_code.h"

namespace vopa::keys {

// Modifiers come in two masks: a side mask of eight bits, one per key of
// SideModifierKeys, and a group mask of four bits (Qt's modifier word
// shifted right by 25): Shift 1, Control 2, Alt 4, Win 8.
struct SideModifierKey {
    uint32_t sideBit;
    int32_t rdk;
    const char* name;  // in log texts
};

// The order is the order in which ModifierTransitions presses them.
inline constexpr std::array<SideModifierKey, 8> SideModifierKeys{{
    {0x01, rdk::Shift_L, "ShiftLeft"},
    {0x02, rdk::Shift_R, "ShiftRight"},
    {0x04, rdk::Control_L, "CtrlLeft"},
    {0x08, rdk::Control_R, "CtrlRight"},
    {0x10, rdk::Alt_L, "AltLeft"},
    {0x20, rdk::Alt_R, "AltRight"},
    {0x40, rdk::Super_L, "WinLeft"},
    {0x80, rdk::Super_R, "WinRight"},
}};

struct ModifierGroup {
    uint32_t groupBit;
    uint32_t leftSideBit;
    uint32_t rightSideBit;
};

inline constexpr uint32_t kShiftGroup = 1;
inline constexpr uint32_t kControlGroup = 2;
inline constexpr uint32_t kAltGroup = 4;
inline constexpr uint32_t kWinGroup = 8;

inline constexpr std::array<ModifierGroup, 4> ModifierGroups{{
    {kShiftGroup, 0x01, 0x02},
    {kControlGroup, 0x04, 0x08},
    {kAltGroup, 0x10, 0x20},
    {kWinGroup, 0x40, 0x80},
}};

// The row of SideModifierKeys with that code, if any.
std::optional<SideModifierKey> FindSideModifier(int32_t rdk);

// Both side bits of every group in the mask.
uint32_t GroupToSideMask(uint32_t groupMask);
// The group of every side bit in the mask.
uint32_t SideToGroupMask(uint32_t sideMask);
// The codes of the keys in the mask, in table order.
std::vector<int32_t> SideModifierRdks(uint32_t sideMask);

// The events that take the held modifiers from one side mask to another:
// the releases first, last table row first, then the presses in table order.
std::vector<KeyEvent> ModifierTransitions(uint32_t fromMask, uint32_t toMask);

}  // namespace vopa::keys
