/*
 * Holds one XKB connection from construction to destruction and queries it on each read. A failed
 * open leaves the pointer null, which reads answer with no state.
 */
#include "platform/x11/x11_keyboard_state.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace vopa::platform {

X11KeyboardState::X11KeyboardState() {
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    int reason = 0;
    display_ = XkbOpenDisplay(nullptr, nullptr, nullptr, &major, &minor, &reason);
}

X11KeyboardState::~X11KeyboardState() {
    if (display_) XCloseDisplay(display_);
}

std::optional<KeyboardLocks> X11KeyboardState::Read() const {
    if (!display_) return std::nullopt;
    XkbStateRec state{};
    if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success) return std::nullopt;
    // Base modifiers are those of keys held down now, locked ones stay on after release.
    return KeyboardLocks{(state.base_mods & ShiftMask) != 0, (state.locked_mods & LockMask) != 0};
}

}  // namespace vopa::platform
