/*
 * Checks how key events are matched, printed, joined and removed. Two parameterized suites feed
 * tables of cases to IsSameKey and ToString, and plain tests cover the list functions and the
 * default event. A failed match prints both events through the stream operator, so its message
 * relies on the same text code that the second suite checks.
 */
#include "session/keys/key_event.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "session/keys/remote_key_code.h"

namespace vopa::keys {
namespace {

struct SameKeyCase {
    KeyEvent a;
    KeyEvent b;
    bool same;
};

class KeyEventSameKeyTest : public ::testing::TestWithParam<SameKeyCase> {};

TEST_P(KeyEventSameKeyTest, ComparesScanCodesThenModifiersThenCase) {
    const SameKeyCase& c = GetParam();
    // Both directions are checked because the mapper may hold either event as the earlier one; the
    // answer must not depend on which side asks.
    EXPECT_EQ(c.a.IsSameKey(c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(c.b.IsSameKey(c.a), c.same) << c.b << " / " << c.a;
}

// The row with 0x61 and F1 matches on scan code 0x1E alone, although the codes differ. The last
// row pairs 0x131 with 0x69: different letters in lower case, but both have the capital 0x49, so
// comparing upper case makes them one key.
INSTANTIATE_TEST_SUITE_P(
    Pairs, KeyEventSameKeyTest,
    ::testing::Values(SameKeyCase{{rdk::Shift_L, 0, true, -1}, {rdk::Shift_R, 0, true, -1}, false},
                      SameKeyCase{{rdk::Shift_L, 0, true, -1}, {rdk::Shift_L, 0, false, -1}, true},
                      SameKeyCase{{0x61, 0, true, -1}, {0x41, 0, false, -1}, true},
                      SameKeyCase{{0x61, 0, true, 0x1E}, {rdk::F1, 0, false, 0x1E}, true},
                      SameKeyCase{{0x61, 0, true, 0x1E}, {0x62, 0, false, 0x30}, false},
                      // Unknown scan codes do not make two keys one.
                      SameKeyCase{{0x61, 0, true, -1}, {0x62, 0, false, -1}, false},
                      // A modifier never matches a character, not even through case.
                      SameKeyCase{{rdk::Shift_L, 0, true, -1}, {0xFFE1, 0, true, -1}, false},
                      // Keysym codes are compared as they are.
                      SameKeyCase{{rdk::Return, 0, true, -1}, {rdk::Tab, 0, true, -1}, false},
                      SameKeyCase{{0x3B1, 0, true, -1}, {0x391, 0, false, -1}, true},
                      SameKeyCase{{0x131, 0, true, -1}, {0x69, 0, false, -1}, true}));

struct TextCase {
    KeyEvent event;
    const char* text;
};

class KeyEventTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(KeyEventTextTest, NamesTheKeyForLogLines) { EXPECT_EQ(GetParam().event.ToString(), GetParam().text); }

// A key with neither a table name nor a character up to 250 gets a single blank as its name. That
// is why 0x3B1 and Return show two spaces before "sc:", one from the name and one from the format.
INSTANTIATE_TEST_SUITE_P(Events, KeyEventTextTest,
                         ::testing::Values(TextCase{{RdkOfKeysym(0xFFC2), 0, false, -1}, "0x200ffc2(F5 sc:0xffffffff) UP"},
                                           TextCase{{0x61, 0, true, 0x1E}, "0x61(a sc:0x1e) DOWN"},
                                           TextCase{{rdk::Alt_L, 0, true, 0x38}, "AltLeft DOWN"},
                                           TextCase{{rdk::Super_R, 0, false, -1}, "WinRight UP"},
                                           TextCase{{rdk::Page_Down, 0, true, -1}, "0x200ff56(PgDown sc:0xffffffff) DOWN"},
                                           TextCase{{0xE9, 0, true, -1}, "0xe9(\xC3\xA9 sc:0xffffffff) DOWN"},
                                           TextCase{{0x3B1, 0, true, -1}, "0x3b1(  sc:0xffffffff) DOWN"},
                                           TextCase{{rdk::Return, 0, true, 0x1C}, "0x200ff0d(  sc:0x1c) DOWN"}));

TEST(KeyEventsTextTest, JoinsWithTheSeparatorBetweenEvents) {
    const std::vector<KeyEvent> events{{rdk::Control_L, 0, true, -1}, {0x63, 0, true, 0x2E}};
    EXPECT_EQ(KeyEventsToString(events, ", "), "CtrlLeft DOWN, 0x63(c sc:0x2e) DOWN");
    // An empty list gives empty text, with no stray separator.
    EXPECT_EQ(KeyEventsToString({}, ", "), "");
}

TEST(RemoveKeysTest, ErasesTheFirstEventOfEachCode) {
    std::vector<KeyEvent> events{{0x61, 0, true, -1}, {0x62, 0, true, -1}, {0x61, 0, false, -1}, {0x63, 0, true, -1}};
    // 0x61 takes the first entry and leaves the later release of the same code, 0x63 takes the
    // last entry, and 0x64 finds nothing and changes nothing.
    RemoveKeys(events, {0x61, 0x63, 0x64});
    EXPECT_THAT(events, ::testing::ElementsAre(KeyEvent{0x62, 0, true, -1}, KeyEvent{0x61, 0, false, -1}));
}

// Equality compares all four fields, unlike IsSameKey, which ignores the direction and the
// modified code.
TEST(KeyEventTest, DefaultIsNoKeyWithUnknownScanCode) { EXPECT_EQ(KeyEvent{}, (KeyEvent{0, 0, false, -1})); }

}  // namespace
}  // namespace vopa::keys
