#pragma once

#include <cstdint>
#include <vector>

#include "session/keys/key_event.h"

namespace vopa::keys {

// The keys held on one side of the mapper: the modifiers as a side mask (and
// its group mask), every other key in press order, each physical key once.
class KeyState {
public:
    // Whether the event changed the state: a repeated press or the release
    // of a key not held changes nothing.
    bool Apply(const KeyEvent& event);
    // Whether any of the events changed the state.
    bool ApplyAll(const std::vector<KeyEvent>& events);
    // For a modifier, whether its side bit is set; else whether a held key is
    // the same key.
    bool IsPressed(int32_t rdk) const;
    void Clear();

    uint32_t sideModifiers() const { return sideModifiers_; }
    uint32_t groupModifiers() const { return groupModifiers_; }
    const std::vector<KeyEvent>& pressedKeys() const { return pressedKeys_; }

    friend bool operator==(const KeyState&, const KeyState&) = default;

private:
    uint32_t sideModifiers_ = 0;
    uint32_t groupModifiers_ = 0;
    std::vector<KeyEvent> pressedKeys_;
};

}  // namespace vopa::keys
