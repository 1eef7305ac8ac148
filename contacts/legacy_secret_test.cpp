/*
 * Checks the move of secrets between two stores opened at different key paths inside temporary
 * settings folders. Each test seeds one or both stores, runs the move and then looks at both
 * sides, since a correct move shows in what is gone as well as in what has arrived. A store that
 * was never opened stands in for one whose writes fail.
 */
#include "contacts/legacy_secret.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/testing/instance_capture.h"
#include "base/testing/temp_settings_folders.h"
#include "contacts/contact_secret_names.h"

namespace vopa {
namespace {

const std::string kName = ContactSecretValueName("0f8fad5b-d9cb-469f-a165-70867728950e", "Password");

// Gives each test its own pair of stores. They are opened in SetUp(), after the temporary folders
// exist as a member.
class MoveLegacySecretTest : public ::testing::Test {
protected:
    void SetUp() override {
        legacy_.Open(kLegacyContactSecretsKeyPath);
        current_.Open(kContactSecretsKeyPath);
    }

    static std::string Value(const SecureStorage& storage, const std::string& name) {
        // The fallback text marks a missing value, so it cannot be mistaken for a stored empty
        // string.
        return storage.GetString(name, "<absent>");
    }

    testing::TempSettingsFolders folders_;
    SecureStorage legacy_;
    SecureStorage current_;
    testing::InstanceCapture capture_;
};

TEST_F(MoveLegacySecretTest, MovesTheValueOnceAndOnlyThatValue) {
    // A second contact's value under the same field name shows that the whole name decides what
    // moves.
    const std::string other = ContactSecretValueName("7c9e6679-7425-40de-944b-e07fc1f90ae7", "Password");
    ASSERT_TRUE(legacy_.Write(kName, "hunter2"));
    ASSERT_TRUE(legacy_.Write(other, "other secret"));

    EXPECT_TRUE(MoveLegacySecret(legacy_, current_, kName));
    EXPECT_EQ(Value(current_, kName), "hunter2");
    EXPECT_EQ(Value(legacy_, kName), "<absent>");
    EXPECT_EQ(Value(legacy_, other), "other secret");
    EXPECT_EQ(Value(current_, other), "<absent>");

    // The legacy value is gone by now, so a second move reports false and must leave the moved
    // text alone.
    EXPECT_FALSE(MoveLegacySecret(legacy_, current_, kName));
    EXPECT_EQ(Value(current_, kName), "hunter2");
}

// A move does not look at what the current store holds: whatever the legacy store still has wins.
TEST_F(MoveLegacySecretTest, TheLegacyValueReplacesACurrentOne) {
    ASSERT_TRUE(current_.Write(kName, "current"));
    ASSERT_TRUE(legacy_.Write(kName, "legacy"));
    EXPECT_TRUE(MoveLegacySecret(legacy_, current_, kName));
    EXPECT_EQ(Value(current_, kName), "legacy");
}

// With nothing to read, the move ends before any write, so the current value is not emptied.
TEST_F(MoveLegacySecretTest, WithoutALegacyValueTheCurrentOneStays) {
    ASSERT_TRUE(current_.Write(kName, "current"));
    EXPECT_FALSE(MoveLegacySecret(legacy_, current_, kName));
    EXPECT_EQ(Value(current_, kName), "current");
}

TEST_F(MoveLegacySecretTest, AFailedWriteKeepsTheLegacyValueForTheNextTry) {
    ASSERT_TRUE(legacy_.Write(kName, "hunter2"));
    SecureStorage unopened;
    EXPECT_FALSE(MoveLegacySecret(legacy_, unopened, kName));
    EXPECT_EQ(Value(legacy_, kName), "hunter2");

    // The same name moves once a working store is given, so the failed attempt left nothing behind
    // that blocks it.
    EXPECT_TRUE(MoveLegacySecret(legacy_, current_, kName));
    EXPECT_EQ(Value(current_, kName), "hunter2");
}

TEST_F(MoveLegacySecretTest, SeveralNamesMoveTheValuesFoundAndLeaveTheRest) {
    const std::string user = ContactSecretValueName("0f8fad5b-d9cb-469f-a165-70867728950e", "Username");
    const std::string domain = ContactSecretValueName("0f8fad5b-d9cb-469f-a165-70867728950e", "Domain");
    ASSERT_TRUE(legacy_.Write(kName, "hunter2"));
    ASSERT_TRUE(legacy_.Write(domain, "CORP"));
    ASSERT_TRUE(current_.Write(user, "bob"));
    // These are views into the strings above, which must stay alive while the array is in use.
    const std::string_view names[] = {kName, user, domain};
    // The texts come back in the order of the names, with an empty entry for the user name, which
    // only the current store holds.
    std::vector<std::optional<std::string>> texts = legacy_.ReadAllIn(*legacy_.LoadHive(), names);
    MoveLegacySecrets(legacy_, current_, names, texts);
    // Texts that were written stay in the vector, so a caller can go on using them without reading
    // again.
    EXPECT_EQ(texts, (std::vector<std::optional<std::string>>{"hunter2", std::nullopt, "CORP"}));
    EXPECT_EQ(Value(current_, kName), "hunter2");
    EXPECT_EQ(Value(current_, user), "bob");
    EXPECT_EQ(Value(current_, domain), "CORP");
    for (const std::string_view name : names) EXPECT_EQ(Value(legacy_, std::string(name)), "<absent>");

    // A failed write keeps the legacy value and forgets the text.
    ASSERT_TRUE(legacy_.Write(kName, "newer"));
    // Only the rewritten name is still in the legacy store, so the other two entries are empty
    // even before the move.
    texts = legacy_.ReadAllIn(*legacy_.LoadHive(), names);
    SecureStorage unopened;
    MoveLegacySecrets(legacy_, unopened, names, texts);
    EXPECT_EQ(Value(legacy_, kName), "newer");
    // Three empty entries: the vector keeps its length, and only the text that could not be
    // written was reset.
    EXPECT_EQ(texts, std::vector<std::optional<std::string>>(3));
}

TEST_F(MoveLegacySecretTest, AnEmptyNameMovesNothing) {
    // A value really is stored under the empty name, so the refusal comes from the name and not
    // from a missing value.
    ASSERT_TRUE(legacy_.Write("", "stray"));
    EXPECT_FALSE(MoveLegacySecret(legacy_, current_, ""));
    EXPECT_EQ(Value(current_, ""), "<absent>");
}

// Guards the other tests: if both paths led to one key, a written value would show up in both
// stores and a move would delete what it had just written.
TEST_F(MoveLegacySecretTest, TheTwoLocationsAreDifferentKeys) {
    ASSERT_TRUE(legacy_.Write(kName, "legacy"));
    EXPECT_EQ(Value(current_, kName), "<absent>");
}

}  // namespace
}  // namespace vopa
