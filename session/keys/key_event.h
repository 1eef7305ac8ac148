#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vopa::keys {

// One key press or release on its way to the remote computer. Known in the
// rest of the client as KeyMapper::KeyEvent.
struct KeyEvent {
    int32_t rdk = 0;
    // The key as modified by the held modifiers; 0 when none. Travels with
    // `rdk` when the mapper rewrites a release.
    int32_t modifiedRdk = 0;
    bool down = false;
    // The native scan code, 0x100 added for extended keys; -1 when unknown.
    int32_t scanCode = -1;

    // Whether both events concern one physical key: the same code, the same
    // known scan code, or (for characters other than modifiers) the same
    // letter in either case.
    bool IsSameKey(const KeyEvent& other) const;

    // "AltLeft DOWN" for modifiers, else "0x61(a sc:0x1e) DOWN".
    std::string ToString() const;

    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

std::ostream& operator<<(std::ostream& out, const KeyEvent& event);

// The texts of all events with `separator` between them.
std::string KeyEventsToString(const std::vector<KeyEvent>& events, std::string_view separator);

// For each code of `rdks`, erases the first event with that code.
void RemoveKeys(std::vector<KeyEvent>& events, const std::vector<int32_t>& rdks);

}  // namespace vopa::keys
