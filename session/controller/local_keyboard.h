#pragma once

#include <cstdint>

namespace vopa {

// The local keyboard as a session window becomes active: the modifier groups
// held (Shift 1, Control 2, Alt 4, Meta 8) and whether Caps Lock is on.
struct LocalKeyboard {
    uint32_t groupModifiers = 0;
    bool capsLockOn = false;
};

// Qt's keyboard modifiers and the X server's Caps Lock.
LocalKeyboard ReadLocalKeyboard();

}  // namespace vopa
