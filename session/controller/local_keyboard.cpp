/*
 * Takes a snapshot of the keyboard, with the held modifiers gathered into one bit mask.
 */
#include "session/controller/local_keyboard.h"

#include <QGuiApplication>

#include <optional>

#include "platform/x11/x11_keyboard_state.h"

namespace vopa {

LocalKeyboard ReadLocalKeyboard() {
    LocalKeyboard keyboard;
    // Asks the window system for the present state. keyboardModifiers() would reflect the events
    // received so far and miss a key pressed while another application had the focus.
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    // The bits add up: Shift and Alt held together give 1 | 4 = 5.
    if (held & Qt::ShiftModifier) keyboard.groupModifiers |= 1;
    if (held & Qt::ControlModifier) keyboard.groupModifiers |= 2;
    if (held & Qt::AltModifier) keyboard.groupModifiers |= 4;
    if (held & Qt::MetaModifier) keyboard.groupModifiers |= 8;
    const std::optional<platform::KeyboardLocks> locks = platform::X11KeyboardState().Read();
    // A failed read counts as Caps Lock off.
    keyboard.capsLockOn = locks && locks->capsLockOn;
    return keyboard;
}

}  // namespace vopa
