/*
 * Pins the exact codes and flag words produced for wheel turns, input-method updates and
 * passwords. Text cases include characters beyond the Basic Multilingual Plane, where counting
 * UTF-16 units would give two keys instead of one.
 */
#include "ui/display/typed_input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vopa {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// 0xA0 is the wheel bit 0x80 with up 0x20, and 0xC0 is the same with down 0x40. In the mixed case
// 120 gives three steps right and -40 one step down, so the first word is 0x80 + 0x200 + 0x40 =
// 0x2C0 and the other two are 0x280.
TEST(WheelFlagWordsTest, OneWordPerStepOfEitherAxis) {
    EXPECT_THAT(WheelFlagWords(0, 120), ElementsAre(0xA0u, 0xA0u, 0xA0u));
    EXPECT_THAT(WheelFlagWords(0, -120), ElementsAre(0xC0u, 0xC0u, 0xC0u));
    EXPECT_THAT(WheelFlagWords(120, -40), ElementsAre(0x2C0u, 0x280u, 0x280u));
    EXPECT_THAT(WheelFlagWords(-1, 0), ElementsAre(0x180u));
    EXPECT_THAT(WheelFlagWords(0, 41), ElementsAre(0xA0u, 0xA0u));
    EXPECT_THAT(WheelFlagWords(0, 0), IsEmpty());
}

struct ImeCase {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    QString previous, preedit, commit;
    std::vector<int32_t> taps;
};

class InputMethodTapsTest : public ::testing::TestWithParam<ImeCase> {};

TEST_P(InputMethodTapsTest, ErasesThePreeditAndTypesByCodePoint) {
    const ImeCase& row = GetParam();
    EXPECT_THAT(InputMethodTaps(row.previous, row.preedit, row.commit), ElementsAreArray(row.taps));
}

// A changed preedit is erased and typed again in full: going from "ab" to "abc" takes two
// BackSpaces and three letters, although the first two letters are the same.
INSTANTIATE_TEST_SUITE_P(
    Table, InputMethodTapsTest,
    ::testing::Values(ImeCase{"PlainLetter", "", "", "e", {'e'}},
                      ImeCase{"ComposingThenCommitted", "", QString::fromUtf8("´"), "", {0xB4}},
                      ImeCase{"AccentCommitted", QString::fromUtf8("´"), "", QString::fromUtf8("é"),
                              {kRemoteBackSpace, 0xE9}},
                      // One key for a character outside the BMP, and one BackSpace for it.
                      ImeCase{"EmojiPreedit", "", QString::fromUtf8("😀"), "", {0x1F600}},
                      ImeCase{"EmojiCommitted", QString::fromUtf8("😀"), "", QString::fromUtf8("😀"),
                              {kRemoteBackSpace, 0x1F600}},
                      ImeCase{"PreeditReplaced", "ab", "abc", "", {kRemoteBackSpace, kRemoteBackSpace, 'a', 'b', 'c'}}),
    [](const auto& info) { return info.param.name; });

// An empty password still sends Return. The two UTF-8 bytes of "ä" become the single code 0xE4.
TEST(PasswordTapsTest, TypesEachCodePointThenReturn) {
    EXPECT_THAT(PasswordTaps(""), ElementsAre(kRemoteReturn));
    EXPECT_THAT(PasswordTaps("abc"), ElementsAre('a', 'b', 'c', kRemoteReturn));
    EXPECT_THAT(PasswordTaps("päss"), ElementsAre('p', 0xE4, 's', 's', kRemoteReturn));
    EXPECT_THAT(PasswordTaps("a😀"), ElementsAre('a', 0x1F600, kRemoteReturn));
}

}  // namespace
}  // namespace vopa
