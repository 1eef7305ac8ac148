#pragma once

#include <cstdint>
#include <span>

namespace vopa {

// A modifier key whose state the VNC client follows: its bit in the
// modifier state, its remote key code (0x2000000 plus the keysym) and the
// Mac key number of Apple's ARD key events.
struct VncModifierKey {
    uint32_t bit = 0;
    uint32_t keyCode = 0;
    uint16_t ardKeyNumber = 0;
};

inline constexpr uint32_t kVncShiftL = 0x01;
inline constexpr uint32_t kVncShiftR = 0x02;
inline constexpr uint32_t kVncMetaL = 0x04;
inline constexpr uint32_t kVncMetaR = 0x08;
inline constexpr uint32_t kVncControlL = 0x10;
inline constexpr uint32_t kVncControlR = 0x20;
inline constexpr uint32_t kVncSuperL = 0x40;
inline constexpr uint32_t kVncCapsLock = 0x80;

// The eight modifier keys, in the order their changes are sent.
std::span<const VncModifierKey> VncModifierKeys();

// The modifier state after `keyCode` went down and/or up (RDKeyAction
// bits): Caps Lock toggles on its press, the other modifiers are held while
// down; other keys leave the state.
uint32_t VncTrackModifierKey(uint32_t state, uint32_t keyCode, uint32_t action);

}  // namespace vopa
