/*
 * Runs SanitizeFileName over a table of texts and expected results, one named test for each row.
 */
#include "contacts/sanitize_file_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vopa {
namespace {

struct SanitizeCase {
    // Also names the generated test, so it must be unique in the table.
    const char* label;
    std::string text;
    std::string sanitized;
};
void PrintTo(const SanitizeCase& c, std::ostream* out) { *out << c.label; }

class SanitizeFileNameTest : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeFileNameTest, GivesTheFileNameText) {
    EXPECT_EQ(SanitizeFileName(GetParam().text), GetParam().sanitized);
}

// Dots are replaced ahead of the device words, so "CO.M" becomes "CO_M" and never turns into
// "COM". A device word counts anywhere, even inside "CONSOLE", and what follows it stays, as the 1
// of "COM1" does. Texts with zero bytes need the explicit length 4, since a string built from the
// bare literal would end at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeFileNameTest,
    ::testing::Values(
        SanitizeCase{"Plain", "Lab PC", "Lab PC"},
        SanitizeCase{"HostAndPort", "srv.example:3389", "srv_example_3389"},
        SanitizeCase{"Separators", "a.b/c\\d", "a_b_c_d"},
        SanitizeCase{"EveryForbiddenCharacter", "*?\"<>|:", "_______"},
        SanitizeCase{"EachDotOnItsOwn", "../..", "_____"},
        SanitizeCase{"TrailingDot", "name.", "name_"},
        SanitizeCase{"DeviceWordWithNumber", "COM1", "_1"},
        SanitizeCase{"DeviceWordInsideAWord", "CONSOLE", "_SOLE"},
        SanitizeCase{"Printer", "LPT2", "_2"},
        SanitizeCase{"AdjacentDeviceWords", "COMCONLPT", "___"},
        SanitizeCase{"DeviceWordsAreCaseSensitive", "com1 Con lpt", "com1 Con lpt"},
        SanitizeCase{"DotBreaksADeviceWord", "CO.M", "CO_M"},
        SanitizeCase{"OtherDeviceNamesStay", "NUL AUX PRN", "NUL AUX PRN"},
        SanitizeCase{"Utf8AndSpacesStay", " B\xC3\xBCro \xE2\x9C\x93 ", " B\xC3\xBCro \xE2\x9C\x93 "},
        SanitizeCase{"UnderscoresStay", "a_b", "a_b"},
        SanitizeCase{"ZeroBytesGo", std::string("a\0b\0", 4), "ab"},
        SanitizeCase{"ZeroByteCannotHideADeviceWord", std::string("CO\0N", 4), "_"},
        SanitizeCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vopa
