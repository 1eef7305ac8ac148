/*
 * Runs the conversions against the real account database of the machine and checks both the
 * results and the exact ERROR lines. The fixture holds a log capture, and Errors() reduces it to
 * the texts logged as errors on "localuser". Codes in the expected lines are hexadecimal, so 16 is
 * EINVAL (22) and 2 is ENOENT.
 */
#include "base/system/local_user.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/logging/log_level.h"
#include "base/testing/instance_capture.h"

namespace vopa {
namespace {

using ::testing::ElementsAre;
using testing::InstanceCapture;

class LocalUserTest : public ::testing::Test {
protected:
    std::vector<std::string> Errors() const {
        std::vector<std::string> texts;
        for (const auto& entry : capture_.entries()) {
            if (entry.component == "localuser" && entry.level == LogLevel::Error) texts.push_back(entry.text);
        }
        return texts;
    }

    static std::string CurrentName() {
        // Asks the system directly, so the expected name does not come from the code under test.
        // The entry is null when the user id has no account.
        const passwd* entry = getpwuid(geteuid());
        return entry ? entry->pw_name : "";
    }

    // gtest builds a new fixture for each test, so each has its own capture, in place before the
    // test body runs.
    const InstanceCapture capture_;
};

TEST_F(LocalUserTest, TheCurrentUserLeadsBackToItsAccountName) {
    const std::string sid = CurrentUserSidString();
    EXPECT_EQ(sid, "S-1-22-1-" + std::to_string(geteuid()));
    EXPECT_EQ(AccountNameFromSidString(sid), CurrentName());
    std::string fromName;
    EXPECT_TRUE(SidStringFromAccountName(fromName, CurrentName()));
    EXPECT_EQ(fromName, sid);
    EXPECT_THAT(Errors(), ElementsAre());
}

TEST_F(LocalUserTest, AnUnknownAccountHasNoIdentifier) {
    std::string out = "kept";
    EXPECT_FALSE(SidStringFromAccountName(out, "no-such-account-here"));
    EXPECT_EQ(out, "kept");
    // The first line comes from LookupSidOfAccount and the second from its caller, in that order.
    EXPECT_THAT(Errors(), ElementsAre("LookupAccountNameW failed: 2", "FromAccountName failed"));
}

TEST_F(LocalUserTest, GarbageIsNoIdentifier) {
    EXPECT_EQ(AccountNameFromSidString("garbage"), "");
    EXPECT_THAT(Errors(), ElementsAre("ConvertStringSidToSid failed: 16", "Could not convert sid str to sid"));
}

TEST_F(LocalUserTest, AnIdentifierOfNoAccountHereHasNoName) {
    // This SID parses but is not in the S-1-22-1 form used for Unix users; the next one is, with a
    // user id that should have no account. Both end in the same error.
    EXPECT_EQ(AccountNameFromSidString("S-1-5-21-3623811015-3361044348-30300820-1013"), "");
    EXPECT_EQ(AccountNameFromSidString("S-1-22-1-4294967294"), "");
    EXPECT_THAT(Errors(), ElementsAre("LookupAccountSidW failed: 2", "LookupAccountSidW failed: 2"));
}

TEST_F(LocalUserTest, TextAndBinaryFormsConvertBothWays) {
    SidBuffer sid{};
    ASSERT_TRUE(StringToSid("S-1-5-18", sid));
    EXPECT_EQ(SidToString(sid), "S-1-5-18");
    // A zeroed buffer has no text form, which accounts for the single error expected below.
    EXPECT_EQ(SidToString(SidBuffer{}), "");
    EXPECT_THAT(Errors(), ElementsAre("ConvertSidToStringSid failed: 16"));
}

}  // namespace
}  // namespace vopa
