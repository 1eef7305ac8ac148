/*
 * Checks the failure rules, the reconnect allowance and the dialog texts as plain functions, with
 * no session or window. A table of failures runs each through a fresh SilentReconnects; the single
 * tests cover repeated use and exact wording.
 */
#include "session/controller/session_status_policy.h"

#include <gtest/gtest.h>

#include <string>

namespace vopa {
namespace {

// The protocol type is fixed at 2, the one for which errorCode 2 counts as transient outside the
// TCP and tunnel domains. `protocolError` therefore decides the result only in other domains.
SessionFailure Failure(int32_t domain, int32_t code, int32_t protocolError = 0) {
    SessionFailure failure;
    failure.protocolTypeCode = 2;
    failure.errorDomain = domain;
    failure.transportError = code;
    failure.errorCode = protocolError;
    return failure;
}

struct TransientCase {
    const char* label;
    SessionFailure failure;
    bool pictureShown;
    bool silent;
};
// googletest finds this by argument-dependent lookup and prints the label in failures instead of
// the struct's bytes.
void PrintTo(const TransientCase& c, std::ostream* out) { *out << c.label; }

class SilentReconnectTest : public ::testing::TestWithParam<TransientCase> {};

TEST_P(SilentReconnectTest, RetriesOnlyTransientFailuresAfterAPicture) {
    SilentReconnects reconnects;
    if (GetParam().pictureShown) reconnects.OnPictureShown();
    EXPECT_EQ(reconnects.TakeFor(GetParam().failure), GetParam().silent);
}

// The rows with error 2 show the precedence: domains 0 and 12 fall through to the protocol rule
// and are retried, while domain 2 with code 9 is judged by the TCP list alone and is not. Labels
// become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, SilentReconnectTest,
    ::testing::Values(TransientCase{"tcp_reset_after_picture", Failure(2, 10054), true, true},
                      TransientCase{"tcp_reset_before_picture", Failure(2, 10054), false, false},
                      TransientCase{"tcp_refused_after_picture", Failure(2, 10061), true, true},
                      TransientCase{"tunnel_50000_after_picture", Failure(4, 50000), true, true},
                      TransientCase{"tunnel_6_after_picture", Failure(4, 6), true, false},
                      TransientCase{"corran_error_2_without_transport_error", Failure(0, 0, 2), true, true},
                      TransientCase{"corran_error_2_on_local_peer", Failure(12, 1, 2), true, true},
                      TransientCase{"tcp_9_with_corran_error_2", Failure(2, 9, 2), true, false},
                      TransientCase{"tls_rejected", Failure(3, 1), true, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SilentReconnectsTest, OneSilentReconnectPerPicture) {
    SilentReconnects reconnects;
    reconnects.OnPictureShown();
    EXPECT_TRUE(reconnects.TakeFor(Failure(2, 10061)));
    // The first call used up the allowance; only another OnPictureShown() renews it, as below.
    EXPECT_FALSE(reconnects.TakeFor(Failure(2, 10061))) << "failed again before a new picture";
    EXPECT_TRUE(reconnects.pictureEverShown());
    reconnects.OnPictureShown();
    EXPECT_TRUE(reconnects.TakeFor(Failure(2, 10061)));
}

TEST(SessionStatusPolicyTest, PromptsNameTheComputerAsStored) {
    // Action 4 takes the default branch. An empty name simply replaces %1, which leaves the
    // trailing space.
    EXPECT_EQ(CredentialPromptTexts(4, "").text, "Enter computer credentials for ");
    EXPECT_EQ(CredentialPromptTexts(4, "Lab").windowTitle, "Computer Credentials");
    EXPECT_EQ(CredentialPromptTexts(3, "Mac mini").text, "Enter Mac credentials for Mac mini");
    EXPECT_EQ(CredentialPromptTexts(3, "Mac mini").windowTitle, "Mac Credentials");
    EXPECT_EQ(CredentialPromptTexts(5, "Lab").text, "Enter Windows credentials for Lab");
    EXPECT_EQ(CredentialPromptTexts(5, "Lab").windowTitle, "Windows Credentials");
}

TEST(SessionStatusPolicyTest, ScreenSharingIsOfferedForCloudHostsThatAskTheirUser) {
    EXPECT_TRUE(OffersScreenShare(1, true, 0x40));
    // From here each row breaks one condition of the first: the connection type, the protocol,
    // then the capability bit, as 0x20 & 0x40 is 0.
    EXPECT_FALSE(OffersScreenShare(0, true, 0x40));
    EXPECT_FALSE(OffersScreenShare(1, false, 0x40));
    EXPECT_FALSE(OffersScreenShare(1, true, 0x20));
}

TEST(SessionStatusPolicyTest, TheOfflineNoticeNamesTheFirstNonEmptyAccount) {
    const DialogTexts named = OfflineNotice("Lab", {"", "ada@example.org", "grace@example.org"});
    EXPECT_EQ(named.windowTitle, "Error connecting to Lab");
    EXPECT_EQ(named.text, "Lab is offline");
    EXPECT_EQ(named.informativeText,
              "Lab is not online. Make sure it is turned on, running Vopa Connect and logged into ada@example.org");
    // A list holding only an empty id gives the same wording as no account at all.
    EXPECT_EQ(OfflineNotice("Lab", {""}).informativeText,
              "Lab is not online. Make sure it is turned on and running Vopa Connect");
}

}  // namespace
}  // namespace vopa
