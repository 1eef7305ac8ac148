/*
 * Checks how Qt key events turn into key mapper events. Events are built by hand with X key codes
 * and keysyms, and the remote key, press flag and scan code that come out are compared. A table of
 * cases drives one parameterized test, which passes the lock state in beside the event. Separate
 * tests cover QtKeyToRemoteKey alone, lock state taken from the event itself, and composed text.
 */
#include "session/keys/qt_key_conversion.h"

#include <gtest/gtest.h>

#include "session/keys/remote_key_code.h"

namespace vopa {
namespace {

namespace rdk = keys::rdk;
using keys::RdkOfKeysym;

// Bits of the X core modifier state, as ShiftMask and LockMask of the X protocol.
constexpr quint32 kXShift = 0x1;
constexpr quint32 kXLock = 0x2;

// A key as the X server reports it: key code, keysym, core state.
struct XKey {
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    // For the plain keys here the X key code is the PC scan code plus 8: 38 for A gives 30, 0x1E.
    // Extended keys do not follow this, as 105 gives 0x11D. 0 means no native code and yields -1.
    quint32 keyCode;
    quint32 keysym;
    QString text;
};

// `state` becomes the event's native modifiers. The table leaves it at 0 and gives the locks
// apart.
QKeyEvent Press(const XKey& key, quint32 state = 0) {
    return QKeyEvent(QEvent::KeyPress, key.qtKey, key.modifiers, key.keyCode, key.keysym, state, key.text);
}

struct ConversionCase {
    // Becomes the suffix of the test name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    XKey key;
    platform::KeyboardLocks locks;
    int32_t rdk;
    int32_t scanCode;
};

class QtKeyConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(QtKeyConversionTest, MakesTheRemoteKey) {
    const ConversionCase& c = GetParam();
    const KeyMapper::KeyEvent event = MakeKeyEvent(Press(c.key), c.locks);
    // The parentheses keep the macro from splitting the braced event at its commas.
    EXPECT_EQ(event, (KeyMapper::KeyEvent{c.rdk, 0, true, c.scanCode})) << event;
}

// Shift comes first, then Caps Lock.
const platform::KeyboardLocks kNone{false, false};
const platform::KeyboardLocks kShift{true, false};
const platform::KeyboardLocks kShiftCaps{true, true};
const platform::KeyboardLocks kCaps{false, true};

// The pairs show what decides. Keypad 1 gives 0xFFB1 with either keysym, since key code 87 settles
// it. CapsA brings the text "A" but goes out as 0x61, because Shift is not held. ControlA has the
// text 0x01, so the Qt key 0x41 is used and then lowered to 0x61. With Alt the euro sign's text is
// passed over as well, and its Qt key gives nothing, yet the scan code 0x12 stays.
INSTANTIATE_TEST_SUITE_P(
    Keys, QtKeyConversionTest,
    ::testing::Values(
        ConversionCase{"KeypadOneNumLockOn", {Qt::Key_1, Qt::KeypadModifier, 87, 0xFFB1, "1"}, kNone, RdkOfKeysym(0xFFB1), 0x4F},
        ConversionCase{"KeypadOneNumLockOff", {Qt::Key_End, Qt::KeypadModifier, 87, 0xFF9C, ""}, kNone, RdkOfKeysym(0xFFB1), 0x4F},
        ConversionCase{"MainOne", {Qt::Key_1, Qt::NoModifier, 10, 0x31, "1"}, kNone, 0x31, 0x02},
        ConversionCase{"ShiftA", {Qt::Key_A, Qt::ShiftModifier, 38, 0x41, "A"}, kShift, 0x41, 0x1E},
        ConversionCase{"ShiftCapsA", {Qt::Key_A, Qt::ShiftModifier, 38, 0x61, "a"}, kShiftCaps, 0x61, 0x1E},
        ConversionCase{"CapsA", {Qt::Key_A, Qt::NoModifier, 38, 0x41, "A"}, kCaps, 0x61, 0x1E},
        ConversionCase{"PlainA", {Qt::Key_A, Qt::NoModifier, 38, 0x61, "a"}, kNone, 0x61, 0x1E},
        ConversionCase{"ControlA", {Qt::Key_A, Qt::ControlModifier, 38, 0x61, "\x01"}, kNone, 0x61, 0x1E},
        ConversionCase{"AltEuroHasNoPrintableKey", {0x20AC, Qt::AltModifier, 26, 0x20AC, "\u20AC"}, kNone, 0, 0x12},
        ConversionCase{"RightShift", {Qt::Key_Shift, Qt::ShiftModifier, 62, 0xFFE2, ""}, kShift, rdk::Shift_R, 0x36},
        ConversionCase{"RightControl", {Qt::Key_Control, Qt::ControlModifier, 105, 0xFFE4, ""}, kNone, rdk::Control_R, 0x11D},
        ConversionCase{"RightAlt", {Qt::Key_Alt, Qt::AltModifier, 108, 0xFFEA, ""}, kNone, rdk::Alt_R, 0x138},
        ConversionCase{"AltGr", {Qt::Key_AltGr, Qt::NoModifier, 108, 0xFE03, ""}, kNone, rdk::Alt_R, 0x138},
        ConversionCase{"LeftControl", {Qt::Key_Control, Qt::ControlModifier, 37, 0xFFE3, ""}, kNone, rdk::Control_L, 0x1D},
        ConversionCase{"LeftWin", {Qt::Key_Super_L, Qt::NoModifier, 133, 0xFFEB, ""}, kNone, rdk::Super_L, 0x15B},
        ConversionCase{"KeypadEnter", {Qt::Key_Enter, Qt::KeypadModifier, 104, 0xFF8D, "\r"}, kNone, RdkOfKeysym(0xFF8D), 0x11C},
        ConversionCase{"Return", {Qt::Key_Return, Qt::NoModifier, 36, 0xFF0D, "\r"}, kNone, rdk::Return, 0x1C},
        ConversionCase{"F5", {Qt::Key_F5, Qt::NoModifier, 71, 0xFFC2, ""}, kNone, RdkOfKeysym(0xFFC2), 0x3F},
        ConversionCase{"ShiftTab", {Qt::Key_Backtab, Qt::ShiftModifier, 23, 0xFE20, ""}, kShift, rdk::Tab, 0x0F},
        ConversionCase{"CapsLockIsNoKey", {Qt::Key_CapsLock, Qt::NoModifier, 66, 0xFFE5, ""}, kNone, 0, 0x3A},
        ConversionCase{"Accented", {0xC9, Qt::ShiftModifier, 0, 0, "\u00C9"}, kShift, 0xC9, -1},
        ConversionCase{"AccentedLowered", {0xC9, Qt::NoModifier, 0, 0, "\u00C9"}, kNone, 0xE9, -1},
        // Synthetic events carry no native codes: the Qt key decides.
        ConversionCase{"SyntheticLeft", {Qt::Key_Left, Qt::NoModifier, 0, 0, ""}, kNone, rdk::Left, -1},
        ConversionCase{"SyntheticShift", {Qt::Key_Shift, Qt::NoModifier, 0, 0, ""}, kNone, rdk::Shift_L, -1}),
    [](const auto& info) { return info.param.name; });

TEST(QtKeyToRemoteKeyTest, TextOrPrintableKeyOrNothing) {
    EXPECT_EQ(QtKeyToRemoteKey(Qt::Key_A, "", false), 0);
    EXPECT_EQ(QtKeyToRemoteKey(Qt::Key_A, "a", false), 0x61);
    // Still upper case: Qt's letter keys have the codes of capitals, and the lowering is seen only
    // in MakeKeyEvent.
    EXPECT_EQ(QtKeyToRemoteKey(Qt::Key_A, "\x01", true), 0x41);
    // Escape has a text too, 0x1B; the named key wins over it.
    EXPECT_EQ(QtKeyToRemoteKey(Qt::Key_Escape, "\x1b", false), rdk::Escape);
    // F35 lies 34 keysyms after F1: 0xFFBE + 0x22 = 0xFFE0, just below Shift_L.
    EXPECT_EQ(QtKeyToRemoteKey(Qt::Key_F35, "", false), RdkOfKeysym(0xFFE0));
    EXPECT_EQ(QtKeyToRemoteKey(Qt::Key_Menu, "", false), RdkOfKeysym(0xFF67));
}

TEST(MakeKeyEventTest, AnXEventBringsItsOwnShiftAndCapsLock) {
    const XKey a{Qt::Key_A, Qt::ShiftModifier, 38, 0x41, "A"};
    EXPECT_EQ(MakeKeyEvent(Press(a, kXShift)).rdk, 0x41);
    EXPECT_EQ(MakeKeyEvent(Press(a, kXShift | kXLock)).rdk, 0x61);
    // The Qt modifiers still say Shift here, so the lower case shows that the native state
    // decides.
    EXPECT_EQ(MakeKeyEvent(Press(a, 0)).rdk, 0x61);
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 38, 0x61, 0, "a");
    EXPECT_EQ(MakeKeyEvent(release), (KeyMapper::KeyEvent{0x61, 0, false, 0x1E}));
}

TEST(CommittedTextKeysTest, EachCharacterIsTappedInOrder) {
    // The two UTF-8 bytes of the first character must make one key, 0xE9. Each release comes
    // before the next press, and the scan code is -1 because the text names no physical key.
    EXPECT_EQ(CommittedTextKeys(QString::fromUtf8("\u00E9a")),
              (std::vector<KeyMapper::KeyEvent>{{0xE9, 0, true, -1}, {0xE9, 0, false, -1}, {0x61, 0, true, -1},
                                                {0x61, 0, false, -1}}));
    EXPECT_TRUE(CommittedTextKeys("").empty());
}

}  // namespace
}  // namespace vopa
