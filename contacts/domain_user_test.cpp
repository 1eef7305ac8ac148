/*
 * Runs one table of login texts through the splitter and compares both halves, so a new rule needs
 * just a new row. The rows cover which separator wins and which domain is filled in when none is
 * given.
 */
#include "contacts/domain_user.h"

#include <gtest/gtest.h>

#include <string>

namespace vopa {
namespace {

struct SplitCase {
    const char* label;
    const char* text;
    const char* user;
    const char* domain;
};
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.label; }

class SplitDomainUserTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitDomainUserTest, SplitsAtTheFirstBackslash) {
    const auto& c = GetParam();
    const DomainUser parts = SplitDomainUser(c.text);
    EXPECT_EQ(parts.user, c.user);
    EXPECT_EQ(parts.domain, c.domain);
}

// An empty half still counts as a half: "\bob" has the empty domain, not ".", because a backslash
// was present. A backslash also outranks "@", so "CORP\bob@corp" keeps "bob@corp" as its user.
// Labels become test names, so they must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(Texts, SplitDomainUserTest,
                         ::testing::Values(SplitCase{"DomainAndUser", "CORP\\bob", "bob", "CORP"},
                                           SplitCase{"UserOnly", "bob", "bob", "."},
                                           SplitCase{"UserAtDomain", "bob@corp.example", "bob@corp.example", ""},
                                           SplitCase{"MoreBackslashes", "A\\B\\C", "B\\C", "A"},
                                           SplitCase{"EmptyDomain", "\\bob", "bob", ""},
                                           SplitCase{"EmptyUser", "CORP\\", "", "CORP"},
                                           SplitCase{"BackslashOnly", "\\", "", ""},
                                           SplitCase{"Empty", "", "", "."},
                                           SplitCase{"AtAndBackslash", "CORP\\bob@corp", "bob@corp", "CORP"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vopa
