/*
 * Runs a table of kernel release texts through ParseOSVersion, then compares the cached and the
 * fresh query on the machine the tests run on. Each table row becomes a test of its own, so one
 * failing release does not hide the others.
 */
#include "base/system/os_version.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vopa {
namespace {

struct VersionCase {
    const char* release;
    const char* variant;
    OSVersion expected;
};

// GoogleTest finds this overload through the namespace of its argument and uses it to show a
// failing case by release and variant instead of as raw bytes.
void PrintTo(const VersionCase& c, std::ostream* out) { *out << '"' << c.release << "\" " << c.variant; }

class ParseOSVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ParseOSVersionTest, TakesTheLeadingNumbers) {
    EXPECT_EQ(ParseOSVersion(GetParam().release, GetParam().variant), GetParam().expected);
}

// In "6.x.7" the minor field yields no number, which ends the parsing loop, so the 7 is never
// reached and build stays 0.
INSTANTIATE_TEST_SUITE_P(
    Releases, ParseOSVersionTest,
    ::testing::Values(VersionCase{"6.1.0-18-amd64", "", {6, 1, 0, "", false}},
                      VersionCase{"5.15.133.1-microsoft-standard-WSL2", "", {5, 15, 133, "", false}},
                      VersionCase{"6.8.5-301.fc40.x86_64", "server", {6, 8, 5, "", true}},
                      VersionCase{"6.8.5-301.fc40.x86_64", "workstation", {6, 8, 5, "", false}},
                      VersionCase{"4.19", "", {4, 19, 0, "", false}},
                      VersionCase{"6.x.7", "", {6, 0, 0, "", false}},
                      // Nothing readable: the empty record, not a server.
                      VersionCase{"", "server", {}}, VersionCase{"linux", "", {}}));

TEST(GetOSVersionTest, IsTheRunningKernelReadOnce) {
    const OSVersion version = GetOSVersion();
    EXPECT_GT(version.major, 0);
    EXPECT_TRUE(version.text.empty());
    EXPECT_EQ(GetOSVersion(), version);
    EXPECT_EQ(QueryOSVersion(), version);
}

}  // namespace
}  // namespace vopa
