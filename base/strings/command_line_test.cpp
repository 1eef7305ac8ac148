/*
 * Checks the quoting against a table of arguments and expected results, from plain words through
 * runs of backslashes to the empty argument. Each row becomes its own named test.
 */
#include "base/strings/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vopa {
namespace {

// One row: the test name, the raw argument and the exact text expected for it.
struct QuoteCase {
    const char* label;
    std::string argument;
    std::string quoted;
};
// Makes GoogleTest print the label in place of the struct's contents.
void PrintTo(const QuoteCase& c, std::ostream* out) { *out << c.label; }

class QuoteCommandLineArgumentTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteCommandLineArgumentTest, QuotesByTheWindowsRules) {
    EXPECT_EQ(QuoteCommandLineArgument(GetParam().argument), GetParam().quoted);
}

// In BackslashesBeforeQuote the two backslashes before the quote become 2 * 2 + 1 = 5, while in
// BackslashesInside they stay two because a letter follows them.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuoteCommandLineArgumentTest,
    ::testing::Values(QuoteCase{"LettersOnly", "crashreport", "crashreport"},
                      QuoteCase{"BackslashesWithoutQuoting", R"(C:\dir\)", R"(C:\dir\)"},
                      QuoteCase{"Space", "two words", R"("two words")"},
                      QuoteCase{"Tab", "a\tb", "\"a\tb\""},
                      QuoteCase{"LineFeed", "a\nb", "\"a\nb\""},
                      QuoteCase{"VerticalTab", "a\vb", "\"a\vb\""},
                      QuoteCase{"TrailingBackslash", R"(C:\my dir\)", R"("C:\my dir\\")"},
                      QuoteCase{"TrailingBackslashes", R"(a b\\)", R"("a b\\\\")"},
                      QuoteCase{"EmbeddedQuote", R"(say "hi")", R"("say \"hi\"")"},
                      QuoteCase{"BackslashesBeforeQuote", R"(a\\"b)", R"("a\\\\\"b")"},
                      QuoteCase{"BackslashesInside", R"(a\\b c)", R"("a\\b c")"},
                      QuoteCase{"OnlyAQuote", R"(")", R"("\"")"},
                      QuoteCase{"Empty", "", R"("")"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vopa
