/*
 * Runs sign-in and sign-out on the process's preferences and a list of computers, with a fake
 * Connect client that records what it is told. A test stores a starting set of tokens, makes one
 * call on account_ and compares what is stored with what the client was given and asked to revoke.
 * The wrapper state and the disconnect are lambdas over members of the fixture, so no real session
 * is needed.
 */
#include "ui/shell/account_sign_in.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connect/testing/fake_connect_interface.h"
#include "contacts/connect_tokens.h"
#include "contacts/contact_keys.h"
#include "contacts/preferences.h"
#include "contacts/server_contact.h"
#include "contacts/server_contact_codes.h"
#include "contacts/server_contact_list.h"
#include "contacts/signed_in_account.h"
#include "ui/shell/testing/main_window_test_fixture.h"

namespace vopa {
namespace {

namespace keys = contact_keys;

// Has no e-mail, so signing in and signing out must both leave it in place.
const SignedInAccount kDevice("", "device-token", "", "", "", "", {});
const SignedInAccount kAlice("alice@example.com", "alice-token", "Alice", "", "", "", {});
// The token of kAlice with one more field filled: it must replace kAlice without a revocation.
const SignedInAccount kAliceAgain("alice@example.com", "alice-token", "Alice", "Liddell", "", "", {});
// The e-mail of kAlice with another token: here the old token must be revoked.
const SignedInAccount kAliceNewToken("alice@example.com", "alice-token-2", "Alice", "", "", "", {});
const SignedInAccount kBob("bob@example.com", "bob-token", "Bob", "", "", "", {});

// The tokens live in the process's preferences; the Connect client is a fake.
class AccountSignInTest : public MainWindowTest {
protected:
    // Writes straight to the preferences, not through account_, so a starting set makes no sign-in
    // calls of its own.
    void Store(const std::vector<SignedInAccount>& entries) {
        Preferences::Instance().SetAuthTokens(ConnectTokens(entries));
    }
    static ConnectTokens Stored() { return Preferences::Instance().GetAuthTokens(); }

    // A computer in the in-memory list, online or not.
    std::shared_ptr<ServerContact> Computer(const std::string& name, int connectionType, bool online) {
        std::shared_ptr<ServerContact> contact = CreateServerContact(protocol_type::kCorran);
        contact->SetDisplayName(name);
        contact->SetInt(keys::kConnectionTypeCode, connectionType);
        contact->SetBool(keys::kIsOnline, online);
        computers_.AddContact(contact);
        return contact;
    }

    testing::FakeConnectInterface connect_;
    ServerContactList computers_;
    // Read through the lambda at each State call, so a change made after account_ is built still
    // counts.
    ConnectWrapperState wrapperState_ = kConnectWrapperSignedOn;
    std::vector<std::string> disconnected_;
    // Declared after the members it refers to, because members are built in order of declaration
    // and destroyed in reverse.
    AccountSignIn account_{Preferences::Instance(), connect_, computers_, [this] { return wrapperState_; },
                           [this](const std::shared_ptr<ServerContact>& contact) {
                               disconnected_.push_back(contact->GetDisplayName());
                           }};
};

TEST_F(AccountSignInTest, ACompletedSignInKeepsOneAccountAndRevokesTheOneItReplaces) {
    // `revoked` is the set expected in a single revoke call; when it is empty, no call may be
    // made.
    struct Case {
        const char* name;
        std::vector<SignedInAccount> stored;
        SignedInAccount account;
        std::vector<SignedInAccount> kept;
        std::vector<SignedInAccount> revoked;
    };
    // In the last case both accounts are taken out and Alice is added after the device entry. Her
    // token is the one just signed in, so only Bob is left to revoke.
    const Case cases[] = {
        {"first sign-in", {kDevice}, kAlice, {kDevice, kAlice}, {}},
        {"another account", {kDevice, kAlice}, kBob, {kDevice, kBob}, {kAlice}},
        {"the same token again", {kDevice, kAlice}, kAliceAgain, {kDevice, kAliceAgain}, {}},
        {"the same account with a new token", {kDevice, kAlice}, kAliceNewToken, {kDevice, kAliceNewToken}, {kAlice}},
        {"two stored accounts", {kAlice, kDevice, kBob}, kAliceAgain, {kDevice, kAliceAgain}, {kBob}},
    };
    for (const Case& c : cases) {
        Store(c.stored);
        // The fake lives through all cases, so a revocation from an earlier one would count again.
        connect_.revokedTokens.clear();
        account_.CompleteSignIn(c.account);
        EXPECT_EQ(Stored(), ConnectTokens(c.kept)) << c.name;
        EXPECT_EQ(connect_.authTokens, ConnectTokens(c.kept)) << c.name;
        if (c.revoked.empty()) {
            EXPECT_TRUE(connect_.revokedTokens.empty()) << c.name;
        } else {
            EXPECT_EQ(connect_.revokedTokens, std::vector<ConnectTokens>{ConnectTokens(c.revoked)}) << c.name;
        }
    }
}

TEST_F(AccountSignInTest, TheServicesTokensAreStoredAsTheyCame) {
    Store({kDevice, kAlice});
    // Two accounts with an e-mail at once: CompleteSignIn would keep only one of them, but this
    // path must not filter.
    const ConnectTokens sent({kBob, kAlice, kDevice});
    account_.StoreNewTokens(sent);
    EXPECT_EQ(Stored(), sent);
    EXPECT_TRUE(connect_.revokedTokens.empty());
}

TEST_F(AccountSignInTest, SigningOutEndsEverySessionShowsTheComputersOfflineAndRevokesTheAccount) {
    Store({kDevice, kAlice});
    const auto office = Computer("Office", connection_type::kCloud, true);
    // Already offline, so it must send no notice, though it is disconnected like the others.
    const auto laptop = Computer("Laptop", connection_type::kCloud, false);
    const auto lab = Computer("Lab", connection_type::kDirect, true);
    std::vector<std::string> notices;
    for (const auto& contact : {office, laptop, lab}) {
        // Connected after Computer has set the fields, so only the changes made by SignOut are
        // recorded.
        contact->WillChange.connect(
            [&notices](const std::string&, const std::string& key) { notices.push_back("will " + key); });
        contact->DidChange.connect(
            [&notices](const std::string&, const std::string& key) { notices.push_back("did " + key); });
    }

    account_.SignOut();

    std::vector<std::string> names;
    for (const auto& contact : computers_.GetAllServerContacts()) names.push_back(contact->GetDisplayName());
    // Each computer is disconnected once and in the list's order, whether it was online or not.
    EXPECT_EQ(disconnected_, names);
    for (const auto& contact : {office, laptop, lab}) EXPECT_FALSE(contact->GetBool(keys::kIsOnline));
    // One pair of notices for each computer that was online, none for the other.
    const std::vector<std::string> pairs = {"will IsOnline", "did IsOnline", "will IsOnline", "did IsOnline"};
    EXPECT_EQ(notices, pairs);
    EXPECT_EQ(Stored(), ConnectTokens({kDevice}));
    EXPECT_EQ(connect_.authTokens, ConnectTokens({kDevice}));
    EXPECT_EQ(connect_.revokedTokens, std::vector<ConnectTokens>{ConnectTokens({kAlice})});
    // The wrapper still reports signed on, but the device entry alone does not count as signed in.
    EXPECT_EQ(account_.State(), 1);
}

TEST_F(AccountSignInTest, SigningOutWithoutAnAccountRevokesNothing) {
    Store({kDevice});
    account_.SignOut();
    EXPECT_EQ(Stored(), ConnectTokens({kDevice}));
    EXPECT_TRUE(connect_.revokedTokens.empty());
}

}  // namespace
}  // namespace vopa
