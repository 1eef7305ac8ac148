/*
 * Feeds LogAnonymizer one table row at a time: the shared test body builds an anonymizer from the
 * row's account, applies it to the row's text and compares the whole result. Three groups of rows
 * use that body: the account rule, the fixed rules with an empty account, and very long lines.
 * Comparing the whole text means a row also fails when something around the match is changed.
 */
#include "base/diagnostics/log_anonymizer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vopa {
namespace {

// A std::string rather than the string_view itself, so that the rows below can join it to literals
// with +.
const std::string kEmail(LogAnonymizer::kEmailPlaceholder);
// The same eight groups stand for an address of any length, so "::1" grows to this text. The last
// long-line row expects four characters fewer of "f" because an IPv6 group has at most four hex
// digits: only "ffff::1" at the end is the address, and the 49148 before it stay.
const std::string kIpv6 = "xx:xx:xx:xx:xx:xx:xx:xx";

struct AnonymizeCase {
    const char* label;
    std::string account;
    std::string text;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the label as the parameter; without
// it the struct would be printed as raw bytes.
void PrintTo(const AnonymizeCase& c, std::ostream* out) { *out << c.label; }

class LogAnonymizerTest : public ::testing::TestWithParam<AnonymizeCase> {};

TEST_P(LogAnonymizerTest, ReplacesPersonalData) {
    EXPECT_EQ(LogAnonymizer(GetParam().account).Apply(GetParam().text), GetParam().expected);
}

// Only the name itself is replaced, so "alice2" after a separator becomes "USER2", while "malice"
// has a letter before the name and stays. "johnXdoe" would be hit if the dot of "john.doe" were
// taken as a pattern character.
INSTANTIATE_TEST_SUITE_P(
    Account, LogAnonymizerTest,
    ::testing::Values(
        AnonymizeCase{"after a separator run, any case", "alice", R"(C:\Users\Alice\AppData)", R"(C:\Users\USER\AppData)"},
        AnonymizeCase{"as the start of a longer word", "alice", R"(C:\alice2)", R"(C:\USER2)"},
        AnonymizeCase{"at the very start of the text", "alice", "alice logged in", "USER logged in"},
        AnonymizeCase{"not inside a word", "alice", "malice", "malice"},
        AnonymizeCase{"at the start of every line", "alice", "x\nalice\n/home/alice", "x\nUSER\n/home/USER"},
        AnonymizeCase{"the name part of a domain account", "OFFICE\\bob", R"(OFFICE\bob in /home/bob)",
                      R"(OFFICE\USER in /home/USER)"},
        AnonymizeCase{"punctuation in the name is literal", "john.doe", "/home/john.doe /home/johnXdoe",
                      "/home/USER /home/johnXdoe"},
        AnonymizeCase{"pattern characters in the name are literal", "a+b(c", "/home/a+b(c", "/home/USER"},
        AnonymizeCase{"no account, no account rule", "", "alice", "alice"}));

INSTANTIATE_TEST_SUITE_P(
    FixedRules, LogAnonymizerTest,
    ::testing::Values(
        AnonymizeCase{"e-mail address", "", "from a.b@mail.example.org now", "from " + kEmail + " now"},
        AnonymizeCase{"e-mail run up to the white space", "", "to a@b.c, and", "to " + kEmail + " and"},
        AnonymizeCase{"IPv4", "", "peer 10.1.2.3:443", "peer xx.xx.xx.xx:443"},
        AnonymizeCase{"IPv6 compressed in the middle", "", "via fe80::1 up", "via " + kIpv6 + " up"},
        AnonymizeCase{"IPv6 in full", "", "2001:db8:0:0:0:ff00:42:8329", kIpv6},
        AnonymizeCase{"IPv6 loopback", "", "bound to ::1", "bound to " + kIpv6},
        AnonymizeCase{"IPv6 compressed at the front, bracketed", "", "[::ffff:a00:1]:80", "[" + kIpv6 + "]:80"},
        AnonymizeCase{"IPv6 at the very start", "", "::1 up", kIpv6 + " up"},
        AnonymizeCase{"scoped names are no addresses", "", "Logger::Add and std::string",
                      "Logger::Add and std::string"},
        AnonymizeCase{"26-character identifier", "", "id 0ABCDEFGHIJKLMNOPQRSTUVWXY.", "id xxxxxxxxxx."},
        AnonymizeCase{"identifier needs upper case", "", "0abcdefghijklmnopqrstuvwxy", "0abcdefghijklmnopqrstuvwxy"},
        AnonymizeCase{"UUID", "", "1a2b3c4d-5e6f-7a8b-9c0d-1e2f3a4b5c6d", "xx-xx-xx-xx-xx"},
        AnonymizeCase{"dates stay", "", "2024-03-05 12:34:56.789", "2024-03-05 12:34:56.789"},
        AnonymizeCase{"cut-off UTF-8 is no obstacle", "", "\xA9 10.0.0.1 \xC3", "\xA9 xx.xx.xx.xx \xC3"}));

// libstdc++'s std::regex overflows its stack on lines like these.
INSTANTIATE_TEST_SUITE_P(
    LongLines, LogAnonymizerTest,
    ::testing::Values(
        AnonymizeCase{"48 KiB without spaces", "alice", std::string(48 * 1024, 'a'), std::string(48 * 1024, 'a')},
        AnonymizeCase{"48 KiB e-mail run", "", std::string(24 * 1024, 'a') + "@" + std::string(24 * 1024, 'b') + ".c",
                      kEmail},
        AnonymizeCase{"48 KiB of separators before the name", "alice", std::string(48 * 1024, '/') + "alice",
                      std::string(48 * 1024, '/') + "USER"},
        AnonymizeCase{"48 KiB of hex groups", "", std::string(48 * 1024, 'f') + "::1",
                      std::string(48 * 1024 - 4, 'f') + kIpv6}));

}  // namespace
}  // namespace vopa
