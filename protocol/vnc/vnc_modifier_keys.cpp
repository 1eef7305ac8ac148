#include "protocol/vnc/vnc_modifier_keys.h"

#include "protocol/rd_client_base.h"

namespace vopa {
namespace {

constexpr uint32_t kCapsLockKeyCode = 0x200ffe5;

// Apple's published key numbers: Shift 0x38, Right Shift 0x3C, Option 0x3A,
// Right Option 0x3D, Control 0x3B, Right Control 0x3E, Command 0x37.
constexpr VncModifierKey kModifierKeys[] = {
    {kVncShiftL, 0x200ffe1, 0x38},   {kVncShiftR, 0x200ffe2, 0x3c},   {kVncMetaL, 0x200ffe7, 0x3a},
    {kVncMetaR, 0x200ffe8, 0x3d},    {kVncControlL, 0x200ffe3, 0x3b}, {kVncControlR, 0x200ffe4, 0x3e},
    {kVncSuperL, 0x200ffeb, 0x37},   {kVncCapsLock, kCapsLockKeyCode, 0x39},
};

}  // namespace

std::span<const VncModifierKey> VncModifierKeys() { return kModifierKeys; }

uint32_t VncTrackModifierKey(uint32_t state, uint32_t keyCode, uint32_t action) {
    if (keyCode == kCapsLockKeyCode) return action & kRDKeyPress ? state ^ kVncCapsLock : state;
    for (const VncModifierKey& key : kModifierKeys) {
        if (key.keyCode != keyCode) continue;
        if (action & kRDKeyPress) state |= key.bit;
        // A press and release in one leaves the key up.
        if (action & kRDKeyRelease) state &= ~key.bit;
    }
    return state;
}

}  // namespace vopa
