/*
 * Checks the conversions against fixed byte sequences: malformed UTF-8 through a parameterized
 * suite, then valid text in both directions, embedded NULs and bad UTF-16 or UTF-32 units. The
 * invalid cases pair a label with raw bytes, and the label serves both as the test name and as the
 * printed form of the parameter.
 */
#include "base/strings/utf.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vopa {
namespace {

struct InvalidUtf8Case {
    const char* label;
    std::string bytes;
};
// gtest finds this overload by argument-dependent lookup and prints the label instead of the raw
// bytes.
void PrintTo(const InvalidUtf8Case& c, std::ostream* out) { *out << c.label; }

class InvalidUtf8Test : public ::testing::TestWithParam<InvalidUtf8Case> {};

TEST_P(InvalidUtf8Test, GivesAnEmptyWideString) {
    // Surrounded by valid text, a truncated sequence fails because a space follows where a
    // continuation byte must be; alone, it fails because the input ends. The leading "ok " also
    // shows that text converted before the error is dropped.
    EXPECT_EQ(Utf8ToWide("ok " + GetParam().bytes + " ok"), u"");
    EXPECT_EQ(Utf8ToWide(GetParam().bytes), u"");
}

INSTANTIATE_TEST_SUITE_P(Cases, InvalidUtf8Test,
                         ::testing::Values(InvalidUtf8Case{"LoneContinuation", "\x80"},
                                           InvalidUtf8Case{"TruncatedTwoBytes", "\xC3"},
                                           InvalidUtf8Case{"TruncatedFourBytes", "\xF0\x9F\x98"},
                                           InvalidUtf8Case{"LeadWithoutContinuation", "\xC3\x41"},
                                           InvalidUtf8Case{"OverlongSlash", "\xC0\xAF"},
                                           InvalidUtf8Case{"OverlongThreeBytes", "\xE0\x80\xAF"},
                                           InvalidUtf8Case{"EncodedSurrogate", "\xED\xA0\x80"},
                                           InvalidUtf8Case{"AboveUnicode", "\xF4\x90\x80\x80"},
                                           InvalidUtf8Case{"FiveByteLead", "\xF8\x88\x80\x80\x80"},
                                           InvalidUtf8Case{"ByteFF", "\xFF"}),
                         [](const auto& info) { return std::string(info.param.label); });

// Two, three and four byte sequences, the last as a surrogate pair.
const std::string kMixedUtf8 = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9D\x84\x9E";
const std::u16string kMixedUtf16 = u"Gr\u00FC\u00DFe \u20AC \U0001D11E";

TEST(UtfTest, RoundTripsEveryLengthOfSequence) {
    EXPECT_EQ(Utf8ToWide(kMixedUtf8), kMixedUtf16);
    EXPECT_EQ(WideToUtf8(kMixedUtf16), kMixedUtf8);
    EXPECT_EQ(Utf32ToUtf8(U"Gr\u00FC\u00DFe \u20AC \U0001D11E"), kMixedUtf8);
    EXPECT_EQ(Utf8ToWide(""), u"");
}

TEST(UtfTest, WideToUtf8StopsAtTheFirstNul) {
    // The explicit length is needed, since construction from the pointer alone would stop at the
    // NUL.
    const std::u16string withNul(u"ab\0cd", 5);
    EXPECT_EQ(WideToUtf8(withNul), "ab");
}

// In this direction a NUL is an ordinary one byte character, unlike in WideToUtf8.
TEST(UtfTest, KeepsNulBytesOfUtf8) {
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(Utf8ToWide(withNul), std::u16string(u"a\0b", 3));
}

TEST(UtfTest, LoneSurrogatesAndOutOfRangeValuesGiveEmptyText) {
    // The three UTF-16 cases are a high surrogate at the end, one followed by a non-surrogate, and
    // a low surrogate with nothing before it.
    EXPECT_EQ(WideToUtf8(std::u16string{u'a', char16_t(0xD800)}), "");
    EXPECT_EQ(WideToUtf8(std::u16string{char16_t(0xD800), u'a'}), "");
    EXPECT_EQ(WideToUtf8(std::u16string{char16_t(0xDC00), u'a'}), "");
    EXPECT_EQ(Utf32ToUtf8(std::u32string{U'a', char32_t(0xD800)}), "");
    EXPECT_EQ(Utf32ToUtf8(std::u32string{char32_t(0x110000)}), "");
}

}  // namespace
}  // namespace vopa
