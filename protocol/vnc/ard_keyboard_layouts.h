#pragma once

#include <cstdint>
#include <span>

namespace vopa {

// One keystroke on an Apple keyboard: the character the event carries, the
// Mac key number and the modifier bits (VncModifierKeys) held for it.
struct ArdKeyStroke {
    uint32_t character = 0;
    uint16_t keyNumber = 0;
    uint16_t modifiers = 0;
};

// How one character is typed on a layout: one or two strokes (a dead key
// and the key it combines with).
struct ArdKeyMapping {
    uint32_t character = 0;
    uint8_t strokeCount = 1;
    ArdKeyStroke strokes[2] = {};
};

// An Apple keyboard layout: its id, its name and the characters it types,
// sorted by character. A layout without keys sends every key as a keysym.
struct ArdKeyboardLayout {
    int32_t id = 0;
    const char* name = "";
    const char* locale = "";
    std::span<const ArdKeyMapping> keys;
};

// Every layout, in the order a search by id goes through them.
std::span<const ArdKeyboardLayout> ArdKeyboardLayouts();
// The first layout with `id`, or null.
const ArdKeyboardLayout* FindArdKeyboardLayout(int32_t id);
// How `character` is typed on `layout`, or null when it is not.
const ArdKeyMapping* FindArdKey(const ArdKeyboardLayout& layout, uint32_t character);

}  // namespace vopa
