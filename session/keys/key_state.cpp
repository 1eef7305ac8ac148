/*
 * Turns key events into held state, with modifiers kept as side bits from which the group mask is
 * rebuilt, and other keys kept in a list that Apply searches by physical key.
 */
#include "session/keys/key_state.h"

#include <algorithm>

#include "session/keys/modifier_tables.h"

namespace vopa::keys {

bool KeyState::Apply(const KeyEvent& event) {
    if (const auto modifier = FindSideModifier(event.rdk)) {
        const uint32_t before = sideModifiers_;
        sideModifiers_ = event.down ? sideModifiers_ | modifier->sideBit : sideModifiers_ & ~modifier->sideBit;
        groupModifiers_ = SideToGroupMask(sideModifiers_);
        return sideModifiers_ != before;
    }
    const auto held = std::find_if(pressedKeys_.begin(), pressedKeys_.end(),
                                   [&event](const KeyEvent& pressed) { return pressed.IsSameKey(event); });
    if (event.down) {
        // The first press stays as stored, so a repeat with another code or scan code does not
        // replace it.
        if (held != pressedKeys_.end()) return false;
        pressedKeys_.push_back(event);
        return true;
    }
    if (held == pressedKeys_.end()) return false;
    pressedKeys_.erase(held);
    return true;
}

bool KeyState::ApplyAll(const std::vector<KeyEvent>& events) {
    bool changed = false;
    // The |= keeps calling Apply after a change, where a short-circuiting || would skip the later
    // events.
    for (const KeyEvent& event : events) changed |= Apply(event);
    return changed;
}

bool KeyState::IsPressed(int32_t rdk) const {
    if (const auto modifier = FindSideModifier(rdk)) return (sideModifiers_ & modifier->sideBit) != 0;
    const KeyEvent release{rdk, 0, false, -1};
    return std::any_of(pressedKeys_.begin(), pressedKeys_.end(),
                       [&release](const KeyEvent& pressed) { return pressed.IsSameKey(release); });
}

void KeyState::Clear() { *this = KeyState(); }

}  // namespace vopa::keys
