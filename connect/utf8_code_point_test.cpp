/*
 * Runs the UTF-8 decoder over a table of byte sequences, one test per entry. Each run checks the
 * status, and then either the value and the bytes consumed or, on failure, that cursor and value
 * were left as they were.
 */
#include "connect/utf8_code_point.h"

#include <gtest/gtest.h>

#include <string>

namespace vopa {
namespace {

struct Case {
    // Built from a plain literal, which ends at the first zero byte, so a case with a zero byte
    // would need an explicit length.
    std::string bytes;
    Utf8Status status;
    char32_t codePoint;  // when Ok
    std::size_t length;  // bytes consumed when Ok
};

class Utf8CodePointTest : public ::testing::TestWithParam<Case> {};

TEST_P(Utf8CodePointTest, StatusCursorAndValue) {
    const Case& c = GetParam();
    const char* cursor = c.bytes.data();
    // Above 0x10FFFF, so the decoder cannot produce it, and finding it afterwards shows that
    // nothing was written.
    char32_t codePoint = 0xFFFFFFFF;
    EXPECT_EQ(DecodeUtf8CodePoint(cursor, c.bytes.data() + c.bytes.size(), codePoint), c.status);
    if (c.status == Utf8Status::Ok) {
        EXPECT_EQ(codePoint, c.codePoint);
        EXPECT_EQ(cursor, c.bytes.data() + c.length);
    } else {
        EXPECT_EQ(codePoint, char32_t{0xFFFFFFFF});
        EXPECT_EQ(cursor, c.bytes.data());
    }
}

// The rejected values sit at the limits: ED A0 80 gives 0xD800, the first surrogate, and F4 90 80
// 80 gives 0x110000, one past the largest code point. F0 82 82 AC is 0x20AC spelled in four bytes
// where three suffice. E0 80 would begin an overlong form, but the missing third byte is noticed
// first.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8CodePointTest,
    ::testing::Values(Case{"", Utf8Status::Truncated, 0, 0},                                  //
                      Case{"A", Utf8Status::Ok, 0x41, 1},                                     //
                      Case{"AB", Utf8Status::Ok, 0x41, 1},                                    // one sequence only
                      Case{"\xC3\xA9", Utf8Status::Ok, 0xE9, 2},                              //
                      Case{"\xE2\x82\xAC", Utf8Status::Ok, 0x20AC, 3},                        //
                      Case{"\xF0\x9F\x98\x80", Utf8Status::Ok, 0x1F600, 4},                   //
                      Case{"\xF4\x8F\xBF\xBF", Utf8Status::Ok, 0x10FFFF, 4},                  //
                      Case{"\xC0\x80", Utf8Status::Overlong, 0, 0},                           //
                      Case{"\xE0\x80\x80", Utf8Status::Overlong, 0, 0},                       //
                      Case{"\xF0\x82\x82\xAC", Utf8Status::Overlong, 0, 0},                   //
                      Case{"\xED\xA0\x80", Utf8Status::OutOfRange, 0, 0},                     // surrogate
                      Case{"\xF4\x90\x80\x80", Utf8Status::OutOfRange, 0, 0},                 //
                      Case{"\xF5\x80\x80\x80", Utf8Status::OutOfRange, 0, 0},                 //
                      Case{"\xC3", Utf8Status::Truncated, 0, 0},                              //
                      Case{"\xE0\x80", Utf8Status::Truncated, 0, 0},                          // truncation first
                      Case{"\xC3\x41", Utf8Status::InvalidContinuation, 0, 0},                //
                      Case{"\xE2\x82\xC0", Utf8Status::InvalidContinuation, 0, 0},            //
                      Case{"\x80", Utf8Status::InvalidLead, 0, 0},                            //
                      Case{"\xBF\x80", Utf8Status::InvalidLead, 0, 0},                        //
                      Case{"\xF8\x80\x80\x80\x80", Utf8Status::InvalidLead, 0, 0},            //
                      Case{"\xFF", Utf8Status::InvalidLead, 0, 0}));

}  // namespace
}  // namespace vopa
