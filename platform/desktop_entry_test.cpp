/*
 * Pins down the escaping of program paths, the full text of a URL handler entry and the choice of
 * the applications folder. The escaping cases are a table of labelled inputs and exact outputs;
 * the folder test overrides environment variables step by step.
 */
#include "platform/desktop_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/testing/scoped_environment.h"

namespace vopa::platform {
namespace {

using testing::ScopedEnvironment;

// An empty exec means the program must be refused.
struct QuoteCase {
    const char* label;
    std::string program;
    std::optional<std::string> exec;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the case.
void PrintTo(const QuoteCase& c, std::ostream* out) { *out << c.label; }

class EscapeExecArgumentTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(EscapeExecArgumentTest, QuotesOnlyWhatNeedsItAndEscapesForBothLayers) {
    EXPECT_EQ(EscapeExecArgument(GetParam().program), GetParam().exec);
}

// Raw strings show the output as it stands in the file. For /a"b that is "/a\\"b": outer quotes,
// then two backslashes before the inner quote. The percent sign alone does not cause quoting, so
// /a%ub stays bare as /a%%ub.
INSTANTIATE_TEST_SUITE_P(
    Paths, EscapeExecArgumentTest,
    ::testing::Values(
        QuoteCase{"plain stays bare", "/opt/vopa-1.2/client_x64+", "/opt/vopa-1.2/client_x64+"},
        QuoteCase{"spaces", "/home/a b/Vopa Desktop/client", R"("/home/a b/Vopa Desktop/client")"},
        // Argument layer: \" \` \$ \\; string layer doubles each backslash.
        QuoteCase{"double quote", R"(/a"b)", R"("/a\\"b")"},
        QuoteCase{"backtick and dollar", "/a`b$c", R"("/a\\`b\\$c")"},
        QuoteCase{"backslash", R"(/a\b)", R"("/a\\\\b")"},
        QuoteCase{"percent is no field code", "/a%ub", "/a%%ub"},
        QuoteCase{"percent when quoted", "/a b%u", R"("/a b%%u")"},
        QuoteCase{"single quote and shell signs are quoted, not escaped", "/a'b;c&d|e*f~g#h(i)<j>k?",
                  R"("/a'b;c&d|e*f~g#h(i)<j>k?")"},
        QuoteCase{"newline cannot stand in a value", "/a\nb", std::nullopt},
        QuoteCase{"tab neither", "/a\tb", std::nullopt}));

TEST(UrlHandlerDesktopEntryTest, OpensTheSchemeWithTheQuotedProgram) {
    EXPECT_EQ(UrlHandlerDesktopEntry("vopa", "/opt/Vopa Desktop/client"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=URL:vopa Protocol\n"
              "Exec=\"/opt/Vopa Desktop/client\" %u\n"
              "Terminal=false\n"
              "NoDisplay=true\n"
              "MimeType=x-scheme-handler/vopa;\n");
    // A program that cannot be escaped yields no entry at all, not one with a broken Exec line.
    EXPECT_EQ(UrlHandlerDesktopEntry("vopa", "/a\nb"), std::nullopt);
}

TEST(UserApplicationsFolderTest, FollowsTheDataHomeThenHome) {
    // Set to a known value first, so that the fallback results below do not depend on who runs the
    // test.
    const ScopedEnvironment home("HOME", "/home/someone");
    {
        const ScopedEnvironment dataHome("XDG_DATA_HOME", "/data home");
        EXPECT_EQ(UserApplicationsFolder(), "/data home/applications");
    }
    {
        // A relative data home is invalid and ignored.
        const ScopedEnvironment dataHome("XDG_DATA_HOME", "relative");
        EXPECT_EQ(UserApplicationsFolder(), "/home/someone/.local/share/applications");
    }
    // Must stay in force to the end: an absolute data home would be used before HOME is looked at.
    const ScopedEnvironment dataHome("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(UserApplicationsFolder(), "/home/someone/.local/share/applications");
    const ScopedEnvironment noHome("HOME", std::nullopt);
    EXPECT_EQ(UserApplicationsFolder(), "");
}

}  // namespace
}  // namespace vopa::platform
