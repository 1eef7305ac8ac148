#include "platform/desktop_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "platform/testing/scoped_environment.h"

namespace vopa::platform {
namespace {

using testing::ScopedEnvironment;

struct QuoteCase {
    const char* label;
    std::string program;
    std::optional<std::string> exec;
};

void PrintTo(const QuoteCase& c, std::ostream* out) { *out << c.label; }

class QuoteExecArgumentTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteExecArgumentTest, QuotesAndEscapesForBothLayers) {
    EXPECT_EQ(QuoteExecArgument(GetParam().program), GetParam().exec);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, QuoteExecArgumentTest,
    ::testing::Values(
        QuoteCase{"plain", "/opt/vopa/client", R"("/opt/vopa/client")"},
        QuoteCase{"spaces", "/home/a b/Vopa Desktop/client", R"("/home/a b/Vopa Desktop/client")"},
        // Argument layer: \" \` \$ \\; string layer doubles each backslash.
        QuoteCase{"double quote", R"(/a"b)", R"("/a\\"b")"},
        QuoteCase{"backtick and dollar", "/a`b$c", R"("/a\\`b\\$c")"},
        QuoteCase{"backslash", R"(/a\b)", R"("/a\\\\b")"},
        QuoteCase{"percent is no field code", "/a%ub", R"("/a%%ub")"},
        QuoteCase{"single quote and shell signs need no escape", "/a'b;c&d|e*f", R"("/a'b;c&d|e*f")"},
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
    EXPECT_EQ(UrlHandlerDesktopEntry("vopa", "/a\nb"), std::nullopt);
}

TEST(UserApplicationsFolderTest, FollowsTheDataHomeThenHome) {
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
    const ScopedEnvironment dataHome("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(UserApplicationsFolder(), "/home/someone/.local/share/applications");
    const ScopedEnvironment noHome("HOME", std::nullopt);
    EXPECT_EQ(UserApplicationsFolder(), "");
}

}  // namespace
}  // namespace vopa::platform
