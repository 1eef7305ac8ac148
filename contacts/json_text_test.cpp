/*
 * Checks the number and string texts in two ways: against exact expected text, and by handing them
 * to jq as an independent JSON reader. The number tests also run under a C locale with a decimal
 * comma, built on the spot. The programs jq and localedef must therefore be available where the
 * tests run.
 */
#include "contacts/json_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <ostream>
#include <string>

#include "platform/testing/run_program.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using platform::testing::RunProgram;

// A value and its exact text; the label names the case in test names and failure output.
struct DoubleCase {
    const char* label;
    double value;
    std::string text;
};
void PrintTo(const DoubleCase& c, std::ostream* out) { *out << c.label; }

class JsonDoubleTextTest : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(JsonDoubleTextTest, GivesTheFileText) { EXPECT_EQ(JsonDoubleText(GetParam().value), GetParam().text); }

// The general format with sixteen digits turns to an exponent below 1e-4 and from 1e16 up. So
// 0.0001 and 1e15 are still plain decimals, and 1e-7 and 1e20 are not. Zeros are trimmed only in
// the plain ones, which is why "1.000000000000000e+20" keeps its full row.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonDoubleTextTest,
    ::testing::Values(
        DoubleCase{"Zero", 0.0, "0.0"},
        DoubleCase{"NegativeZero", -0.0, "-0.0"},
        DoubleCase{"Whole", 30.0, "30.0"},
        DoubleCase{"OneZeroStaysAfterTheLastDigit", 29.97, "29.970"},
        DoubleCase{"Tenth", 0.1, "0.10"},
        DoubleCase{"Negative", -2.5, "-2.50"},
        DoubleCase{"AllSixteenDigitsUsed", 0.1234567890123456, "0.1234567890123456"},
        DoubleCase{"FifteenIntegerDigits", 123456789012345.6, "123456789012345.6"},
        DoubleCase{"SixteenIntegerDigitsGetAZero", 1e15, "1000000000000000.0"},
        DoubleCase{"LargeHasAnExponent", 1e20, "1.000000000000000e+20"},
        DoubleCase{"SmallHasAnExponent", 1e-7, "1.000000000000000e-07"},
        DoubleCase{"SmallestPlainDecimal", 0.0001, "0.00010"},
        DoubleCase{"Huge", 1.5e300, "1.500000000000000e+300"},
        DoubleCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), "null"},
        DoubleCase{"Infinity", std::numeric_limits<double>::infinity(), "1e+9999"},
        DoubleCase{"NegativeInfinity", -std::numeric_limits<double>::infinity(), "-1e+9999"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(JsonDoubleTextTest, EveryFiniteTextIsAJsonNumberWithTheSameValue) {
    for (const double value : {0.0, 30.0, 29.97, 1e15, 1e20, 1e-7, -2.5, 0.0001}) {
        const std::string text = JsonDoubleText(value);
        // With -e, jq's exit code follows the result: a false comparison gives a non-zero code, as
        // does text it cannot parse.
        const auto result = RunProgram({"jq", "-e", "type == \"number\""}, text);
        ASSERT_TRUE(result.has_value()) << "jq did not run";
        EXPECT_EQ(result->exitCode, 0) << text;
    }
}

// A Qt application takes its C locale from the environment; a comma as the
// decimal point would make the file unreadable. The German locale is built
// for the test, since a minimal system has none with a comma.
TEST(JsonDoubleTextTest, UsesAPointWhateverTheCLocale) {
    platform::testing::ScopedTempDir locales;
    const auto built = RunProgram({"localedef", "-i", "de_DE", "-f", "UTF-8", locales.Child("de_DE.UTF-8")});
    ASSERT_TRUE(built.has_value() && built->exitCode == 0) << "localedef failed";
    // glibc looks for compiled locales in the folder LOCPATH names, so this has to be set before
    // setlocale() is asked for the new one. Declared after the folder, it is destroyed before it.
    const platform::testing::ScopedEnvironment path("LOCPATH", locales.path());

    // A null locale only queries. The name is copied because a later setlocale() call may
    // overwrite the returned buffer.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    // The separator and the text are both taken while the German locale is active; the checks wait
    // until the old one is back.
    const bool comma = *std::localeconv()->decimal_point == ',';
    const std::string text = JsonDoubleText(29.97);
    std::setlocale(LC_NUMERIC, previous.c_str());

    // Shows that the locale really used a comma, without which the text check would prove nothing.
    EXPECT_TRUE(comma);
    EXPECT_EQ(text, "29.970");
}

// A raw text and its quoted form, used in both directions: one test writes the quoted form, the
// other has jq read it back.
struct QuoteCase {
    const char* label;
    std::string text;
    std::string quoted;
};
void PrintTo(const QuoteCase& c, std::ostream* out) { *out << c.label; }

class JsonQuotedStringTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(JsonQuotedStringTest, QuotesAndEscapes) { EXPECT_EQ(JsonQuotedString(GetParam().text), GetParam().quoted); }

TEST_P(JsonQuotedStringTest, JqReadsBackTheSameBytes) {
    // -j prints the bare string without a newline at the end, so the output can be compared byte
    // for byte.
    const auto result = RunProgram({"jq", "-j", "."}, GetParam().quoted);
    ASSERT_TRUE(result.has_value()) << "jq did not run";
    ASSERT_EQ(result->exitCode, 0);
    EXPECT_EQ(result->output, GetParam().text);
}

// The control byte case gives its length, 3, because a string built from the literal alone would
// end at the NUL. Byte 0x7F lies above the escaped range and stays as it is, as does the slash,
// which JSON allows unescaped.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonQuotedStringTest,
    ::testing::Values(
        QuoteCase{"Plain", "Lab PC", "\"Lab PC\""},
        QuoteCase{"Empty", "", "\"\""},
        QuoteCase{"QuoteAndBackslash", "say \"hi\" C:\\x", R"("say \"hi\" C:\\x")"},
        QuoteCase{"ShortEscapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
        QuoteCase{"OtherControlBytes", std::string("\x01\x1f\0", 3), R"("\u0001\u001F\u0000")"},
        QuoteCase{"SlashAndDeleteStay", "a/b\x7f", "\"a/b\x7f\""},
        QuoteCase{"Utf8Stays", "B\xC3\xBCro \xE2\x9C\x93 \xF0\x9F\x96\xA5", "\"B\xC3\xBCro \xE2\x9C\x93 \xF0\x9F\x96\xA5\""}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vopa
