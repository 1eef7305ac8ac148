/*
 * Runs the lookups against the real user database: a round trip that starts from the effective
 * user, and failing lookups in both directions.
 */
#include "platform/user_account.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vopa::platform {
namespace {

TEST(UserAccountTest, CurrentAccountNameAndUserIdLeadToEachOther) {
    std::string name;
    ASSERT_EQ(CurrentAccountName(name), 0);
    EXPECT_FALSE(name.empty());
    // An arbitrary start value, which the successful lookup has to replace with the effective user
    // id.
    uint32_t userId = 12345;
    ASSERT_EQ(UserIdOfAccount(name, userId), 0);
    EXPECT_EQ(userId, geteuid());
    std::string again;
    ASSERT_EQ(AccountNameOfUser(userId, again), 0);
    EXPECT_EQ(again, name);
}

TEST(UserAccountTest, UnknownAccountsAreNotFoundAndLeaveTheOutputAlone) {
    // The outputs start with recognisable values, so a write on the failure path would show.
    uint32_t userId = 7;
    EXPECT_EQ(UserIdOfAccount("no-such-account-here", userId), ENOENT);
    EXPECT_EQ(userId, 7u);
    std::string name = "kept";
    // The highest id below the "no user" value (uid_t)-1; no system gives it out.
    EXPECT_EQ(AccountNameOfUser(4294967294u, name), ENOENT);
    EXPECT_EQ(name, "kept");
}

}  // namespace
}  // namespace vopa::platform
