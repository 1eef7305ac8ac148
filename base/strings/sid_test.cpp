#include "base/strings/sid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string>

namespace vopa {
namespace {

struct TextCase {
    const char* label;
    const char* text;
    const char* formatted;  // null when the text is not a SID
};

void PrintTo(const TextCase& value, std::ostream* out) { *out << value.label; }

class SidTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SidTextTest, ParsesAndFormatsBack) {
    SidBuffer sid{};
    sid.fill(0xAB);
    const SidBuffer untouched = sid;
    const bool parsed = ParseSid(GetParam().text, sid);
    if (!GetParam().formatted) {
        EXPECT_FALSE(parsed);
        EXPECT_EQ(sid, untouched);
        return;
    }
    ASSERT_TRUE(parsed);
    EXPECT_EQ(FormatSid(sid), GetParam().formatted);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SidTextTest,
    ::testing::Values(TextCase{"local system", "S-1-5-18", "S-1-5-18"},
                      TextCase{"domain user", "S-1-5-21-3623811015-3361044348-30300820-1013",
                               "S-1-5-21-3623811015-3361044348-30300820-1013"},
                      TextCase{"lower-case prefix", "s-1-1-0", "S-1-1-0"},
                      TextCase{"no sub-authority", "S-1-5", "S-1-5"},
                      TextCase{"hexadecimal authority", "S-1-0x123456789ABC-7", "S-1-0x123456789ABC-7"},
                      TextCase{"small hexadecimal authority", "S-1-0x5-18", "S-1-5-18"},
                      TextCase{"fifteen sub-authorities", "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15",
                               "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15"},
                      TextCase{"sixteen sub-authorities", "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", nullptr},
                      TextCase{"empty", "", nullptr}, TextCase{"revision only", "S-1", nullptr},
                      TextCase{"revision 2", "S-2-5-18", nullptr}, TextCase{"trailing dash", "S-1-5-18-", nullptr},
                      TextCase{"empty part", "S-1-5--18", nullptr}, TextCase{"sign", "S-1-5-+18", nullptr},
                      TextCase{"sub-authority past 32 bits", "S-1-5-4294967296", nullptr},
                      TextCase{"authority past 48 bits", "S-1-0x1000000000000-1", nullptr},
                      TextCase{"trailing space", "S-1-5-18 ", nullptr}, TextCase{"garbage", "garbage", nullptr}));

TEST(SidTest, BinaryFormIsTheWindowsLayout) {
    SidBuffer sid{};
    ASSERT_TRUE(ParseSid("S-1-5-21-258", sid));
    const uint8_t expected[] = {1, 2, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 2, 1, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), sid.begin()));
}

TEST(SidTest, InvalidBuffersHaveNoText) {
    SidBuffer sid{};
    EXPECT_FALSE(FormatSid(sid).has_value()) << "revision 0";
    sid[0] = 1;
    sid[1] = 16;
    EXPECT_FALSE(FormatSid(sid).has_value()) << "16 sub-authorities";
}

TEST(SidTest, UnixUsersHaveTheirOwnAuthority) {
    EXPECT_EQ(FormatSid(UnixUserSid(1000)), "S-1-22-1-1000");
    EXPECT_EQ(UnixUserIdOf(UnixUserSid(4294967295u)), 4294967295u);
    SidBuffer sid{};
    for (const char* other : {"S-1-22-2-1000", "S-1-5-21-1000", "S-1-22-1", "S-1-22-1-1000-1"}) {
        ASSERT_TRUE(ParseSid(other, sid));
        EXPECT_FALSE(UnixUserIdOf(sid).has_value()) << other;
    }
}

}  // namespace
}  // namespace vopa
