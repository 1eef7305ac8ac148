#include "session/keys/qt_key_conversion.h"

#include <array>
#include <utility>

#include "platform/x11/pc_scan_code.h"
#include "session/keys/case_maps.h"
#include "session/keys/remote_key_code.h"

namespace vopa {
namespace {

using keys::RdkOfKeysym;

// The X core state bits (X.h's ShiftMask and LockMask).
constexpr quint32 kXShiftMask = 1 << 0;
constexpr quint32 kXLockMask = 1 << 1;

// Keys that travel by keysym, whatever their text.
int32_t NamedKeyRdk(int qtKey) {
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35) return keys::rdk::F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
        case Qt::Key_Escape: return keys::rdk::Escape;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:  // Shift+Tab on X11
            return keys::rdk::Tab;
        case Qt::Key_Backspace: return keys::rdk::BackSpace;
        case Qt::Key_Return:
        case Qt::Key_Enter: return keys::rdk::Return;
        case Qt::Key_Insert: return RdkOfKeysym(0xFF63);
        case Qt::Key_Delete: return keys::rdk::Delete;
        case Qt::Key_Pause: return RdkOfKeysym(0xFF13);
        case Qt::Key_Print: return RdkOfKeysym(0xFF61);
        case Qt::Key_SysReq: return RdkOfKeysym(0xFF15);
        case Qt::Key_Home: return RdkOfKeysym(0xFF50);
        case Qt::Key_End: return RdkOfKeysym(0xFF57);
        case Qt::Key_Left: return keys::rdk::Left;
        case Qt::Key_Up: return keys::rdk::Up;
        case Qt::Key_Right: return keys::rdk::Right;
        case Qt::Key_Down: return keys::rdk::Down;
        case Qt::Key_PageUp: return keys::rdk::Page_Up;
        case Qt::Key_PageDown: return keys::rdk::Page_Down;
        case Qt::Key_Shift: return keys::rdk::Shift_L;
        case Qt::Key_Control: return keys::rdk::Control_L;
        case Qt::Key_Meta: return keys::rdk::Super_L;
        case Qt::Key_Alt: return keys::rdk::Alt_L;
        case Qt::Key_NumLock: return keys::rdk::Num_Lock;
        case Qt::Key_ScrollLock: return RdkOfKeysym(0xFF14);
        case Qt::Key_Menu: return RdkOfKeysym(0xFF67);
        default: return keys::kNoKey;
    }
}

// Keys known by their PC scan code: the keypad and the Win keys.
constexpr std::array<std::pair<int32_t, uint32_t>, 18> kScanCodeKeysyms{{
    {0x37, 0xFFAA},  {0x47, 0xFFB7},  {0x48, 0xFFB8},  {0x49, 0xFFB9}, {0x4A, 0xFFAD}, {0x4B, 0xFFB4},
    {0x4C, 0xFFB5},  {0x4D, 0xFFB6},  {0x4E, 0xFFAB},  {0x4F, 0xFFB1}, {0x50, 0xFFB2}, {0x51, 0xFFB3},
    {0x52, 0xFFB0},  {0x53, 0xFFAE},  {0x11C, 0xFF8D}, {0x135, 0xFFAF}, {0x15B, 0xFFEB}, {0x15C, 0xFFEC},
}};

int32_t ScanCodeRdk(int32_t scanCode) {
    for (const auto& [code, keysym] : kScanCodeKeysyms) {
        if (code == scanCode) return RdkOfKeysym(keysym);
    }
    return keys::kNoKey;
}

// The side of a modifier: by its keysym, else by its scan code.
int32_t ModifierRdk(uint32_t keysym, int32_t scanCode) {
    switch (keysym) {
        case 0xFFE1: return keys::rdk::Shift_L;
        case 0xFFE2: return keys::rdk::Shift_R;
        case 0xFFE3: return keys::rdk::Control_L;
        case 0xFFE4: return keys::rdk::Control_R;
        case 0xFFE9:
        case 0xFFE7:  // Meta_L: Alt with Shift on some layouts
            return keys::rdk::Alt_L;
        case 0xFFEA:
        case 0xFFE8:  // Meta_R
        case 0xFE03:  // ISO_Level3_Shift: AltGr, the right Alt
            return keys::rdk::Alt_R;
        case 0xFFEB: return keys::rdk::Super_L;
        case 0xFFEC: return keys::rdk::Super_R;
        default: break;
    }
    switch (scanCode) {
        case 0x2A: return keys::rdk::Shift_L;
        case 0x36: return keys::rdk::Shift_R;
        case 0x1D: return keys::rdk::Control_L;
        case 0x11D: return keys::rdk::Control_R;
        case 0x38: return keys::rdk::Alt_L;
        case 0x138: return keys::rdk::Alt_R;
        default: return keys::kNoKey;
    }
}

}  // namespace

int32_t QtKeyToRemoteKey(int qtKey, const QString& text, bool controlOrAlt) {
    if (const int32_t named = NamedKeyRdk(qtKey)) return named;
    if (text.isEmpty()) return keys::kNoKey;
    if (controlOrAlt) return qtKey >= 32 && qtKey <= 126 ? qtKey : keys::kNoKey;
    return text.at(0).unicode();
}

int32_t NativePcScanCode(const QKeyEvent& event) {
    return platform::PcScanCodeOfX11KeyCode(event.nativeScanCode()).value_or(-1);
}

int32_t KeyEventToRemoteKey(const QKeyEvent& event) {
    const int32_t scanCode = NativePcScanCode(event);
    if (const int32_t byScanCode = ScanCodeRdk(scanCode)) return byScanCode;
    if (const int32_t modifier = ModifierRdk(event.nativeVirtualKey(), scanCode)) return modifier;
    const bool controlOrAlt = (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0;
    return QtKeyToRemoteKey(event.key(), event.text(), controlOrAlt);
}

KeyMapper::KeyEvent MakeKeyEvent(const QKeyEvent& event, const platform::KeyboardLocks& locks) {
    KeyMapper::KeyEvent key{KeyEventToRemoteKey(event), 0, event.type() == QEvent::KeyPress, NativePcScanCode(event)};
    if (!locks.shiftDown || locks.capsLockOn) key.rdk = static_cast<int32_t>(keys::KeysymToLower(key.rdk));
    return key;
}

KeyMapper::KeyEvent MakeKeyEvent(const QKeyEvent& event) {
    // An event from the X server carries the core state of its moment, as
    // Windows' message-queue key state does; the server's state now could
    // already have moved on when typing is fast.
    if (event.nativeScanCode() != 0) {
        const quint32 state = event.nativeModifiers();
        return MakeKeyEvent(event, {(state & kXShiftMask) != 0, (state & kXLockMask) != 0});
    }
    // One connection for the GUI thread, where key events arrive.
    static const platform::X11KeyboardState liveState;
    const auto locks = liveState.Read();
    return MakeKeyEvent(event, locks.value_or(platform::KeyboardLocks{
                                   (event.modifiers() & Qt::ShiftModifier) != 0, false}));
}

uint32_t GroupModifiersOf(Qt::KeyboardModifiers modifiers) {
    // Qt's Shift, Control, Alt and Meta bits lie in this order from bit 25.
    return (static_cast<uint32_t>(modifiers) >> 25) & 0xF;
}

std::vector<KeyMapper::KeyEvent> CommittedTextKeys(const QString& text) {
    std::vector<KeyMapper::KeyEvent> keys;
    for (const QChar character : text) {
        keys.push_back({character.unicode(), 0, true, -1});
        keys.push_back({character.unicode(), 0, false, -1});
    }
    return keys;
}

}  // namespace vopa
