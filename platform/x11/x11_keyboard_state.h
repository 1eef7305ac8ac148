#pragma once

#include <optional>

// Xlib's display handle, without Xlib's macros in every includer.
struct _XDisplay;

namespace vopa::platform {

// The keyboard state of the X server, which a keyboard grab leaves alone:
// the X server keeps applying lock keys and modifiers whoever receives them.
struct KeyboardLocks {
    bool shiftDown = false;
    bool capsLockOn = false;
};

// Reads the core keyboard's state through XKB over a connection of its own
// to $DISPLAY. Use it on one thread.
class X11KeyboardState {
public:
    X11KeyboardState();
    ~X11KeyboardState();
    X11KeyboardState(const X11KeyboardState&) = delete;
    X11KeyboardState& operator=(const X11KeyboardState&) = delete;

    // Whether the display could be opened and speaks XKB.
    bool ok() const { return display_ != nullptr; }
    // None when the display is gone or does not answer.
    std::optional<KeyboardLocks> Read() const;

private:
    _XDisplay* display_ = nullptr;
};

}  // namespace vopa::platform
