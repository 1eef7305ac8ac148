#pragma once

#include <cstdint>
#include <vector>

#include <QKeyEvent>
#include <QString>

#include "platform/x11/x11_keyboard_state.h"
#include "session/keys/key_mapper.h"

namespace vopa {

// The remote key of a Qt key: named keys by their keysym, other keys by the
// first character of their text, or, with Control or Alt held (whose text
// is a control character or none), by the Qt key itself when printable.
// 0 when there is nothing to send.
int32_t QtKeyToRemoteKey(int qtKey, const QString& text, bool controlOrAlt);

// The remote key of a key event: keypad keys and the Win keys by their PC
// scan code (so the keypad sends keypad keys whatever Num Lock says),
// modifiers with their side, everything else through QtKeyToRemoteKey.
int32_t KeyEventToRemoteKey(const QKeyEvent& event);

// The key event for the key mapper. Letters go out in lower case unless
// Shift is held without Caps Lock, as `locks` say; the remote computer
// applies its own Caps Lock.
KeyMapper::KeyEvent MakeKeyEvent(const QKeyEvent& event, const platform::KeyboardLocks& locks);
// The same with the Shift and Caps Lock state of the key's moment: an X
// event's own state, else the X server's state now, else the event's Shift
// and no Caps Lock.
KeyMapper::KeyEvent MakeKeyEvent(const QKeyEvent& event);

// The group modifier mask (Shift 0x1, Control 0x2, Alt 0x4, Win 0x8) of Qt
// modifiers.
uint32_t GroupModifiersOf(Qt::KeyboardModifiers modifiers);

// Text that an input method composed (a dead key and the key after it):
// a press and a release of each character, as the remote computer would
// have got them typed.
std::vector<KeyMapper::KeyEvent> CommittedTextKeys(const QString& text);

// The PC scan code of the event's native (X) key code, 0x100 added for
// extended keys; -1 when it has none.
int32_t NativePcScanCode(const QKeyEvent& event);

}  // namespace vopa
