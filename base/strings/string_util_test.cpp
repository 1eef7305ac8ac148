#include "base/strings/string_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vopa {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct SplitCase {
    const char* label;
    std::string text;
    std::string delimiter;
    std::size_t maxSplits;
    std::vector<std::string> parts;
};
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.label; }

class SplitStringTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitStringTest, GivesTheExpectedParts) {
    const auto& param = GetParam();
    EXPECT_EQ(SplitString(param.text, param.delimiter, param.maxSplits), param.parts);
}

constexpr std::size_t kNoLimit = 999'999;

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitStringTest,
    ::testing::Values(
        SplitCase{"ThreeParts", "a:b:c", ":", kNoLimit, {"a", "b", "c"}},
        SplitCase{"OneSplitOnly", "a:b:c", ":", 1, {"a", "b:c"}},
        SplitCase{"NoSplits", "a:b", ":", 0, {"a:b"}},
        SplitCase{"TrailingDelimiter", "a:", ":", kNoLimit, {"a", ""}},
        SplitCase{"LeadingDelimiter", ":a", ":", kNoLimit, {"", "a"}},
        SplitCase{"AdjacentDelimiters", "a::b", ":", kNoLimit, {"a", "", "b"}},
        SplitCase{"OnlyDelimiters", "::", ":", kNoLimit, {"", "", ""}},
        SplitCase{"DoubledLongDelimiter", "a=1&&&&b=2", "&&", kNoLimit, {"a=1", "", "b=2"}},
        SplitCase{"QueryWithLongDelimiter", "a=1&&b=2", "&&", kNoLimit, {"a=1", "b=2"}},
        SplitCase{"NoDelimiterInText", "abc", ":", kNoLimit, {"abc"}},
        SplitCase{"TextShorterThanDelimiter", "a", "::", kNoLimit, {"a"}},
        SplitCase{"EmptyText", "", ":", kNoLimit, {}},
        SplitCase{"EmptyDelimiter", "abc", "", kNoLimit, {"abc"}},
        SplitCase{"SpacesOfAMacAddress", "00 1a 2b", " ", kNoLimit, {"00", "1a", "2b"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SplitStringTest, TheTwoArgumentFormHasNoPracticalLimit) {
    const std::string text(2000, ',');
    EXPECT_EQ(SplitString(text, ",").size(), 2001u);
}

struct ReplaceCase {
    const char* label;
    std::string text;
    std::string search;
    std::string replacement;
    std::string result;
};
void PrintTo(const ReplaceCase& c, std::ostream* out) { *out << c.label; }

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTest, InPlaceAndCopyAgree) {
    const auto& param = GetParam();
    const std::string original = param.text;
    EXPECT_EQ(ReplaceAll(std::string_view(original), param.search, param.replacement), param.result);
    EXPECT_EQ(original, param.text);
    std::string text = param.text;
    ReplaceAll(text, param.search, param.replacement);
    EXPECT_EQ(text, param.result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAllTest,
    ::testing::Values(ReplaceCase{"Slashes", "C:/Program Files/app.exe", "/", "\\", "C:\\Program Files\\app.exe"},
                      ReplaceCase{"ReplacementHoldsSearch", "aa", "a", "aa", "aaaa"},
                      ReplaceCase{"ShrinksText", "abcabc", "abc", "", ""},
                      ReplaceCase{"OverlappingOccurrences", "aaa", "aa", "b", "ba"},
                      ReplaceCase{"NotFound", "abc", "x", "y", "abc"},
                      ReplaceCase{"EmptySearch", "abc", "", "y", "abc"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ToLowerTest, LowersAsciiAndLeavesOtherBytes) {
    EXPECT_EQ(ToLower("Viewer_2024.LOG"), "viewer_2024.log");
    EXPECT_EQ(ToLower("\xC3\x84"), "\xC3\x84");
}

}  // namespace
}  // namespace vopa
