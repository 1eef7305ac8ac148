/*
 * Checks how codes and pairs work together over the life of a pair: entry by code, later entry
 * without one, and the reset on removal. Each test has its own object, but the steps inside a test
 * build on one another, so their order matters.
 */
#include "connect/peer_authorization.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

TEST(PeerAuthorizationTest, AKnownCodeAuthorisesItsPairUntilThePairIsRemoved) {
    PeerAuthorization authorization;
    authorization.AddCode("code");
    EXPECT_FALSE(authorization.Admit({"peer", "c1"}, ""));
    EXPECT_FALSE(authorization.Admit({"peer", "c1"}, "other"));
    EXPECT_TRUE(authorization.Admit({"peer", "c1"}, "code"));
    // An empty code is enough now, because the call before recorded the pair.
    EXPECT_TRUE(authorization.Admit({"peer", "c1"}, ""));
    authorization.RemoveConnection({"peer", "c1"});
    EXPECT_FALSE(authorization.Admit({"peer", "c1"}, ""));
    // RemoveConnection left the code itself authorised. Without this call the next Admit would
    // pass and record the pair again.
    authorization.RemoveCode("code");
    EXPECT_FALSE(authorization.Admit({"peer", "c1"}, "code"));
}

TEST(PeerAuthorizationTest, PairsThatWouldJoinToOneTextStayApart) {
    PeerAuthorization authorization;
    authorization.AddConnection({"ab", "c"});
    authorization.StoreCode({"ab", "c"}, "first");
    EXPECT_TRUE(authorization.Admit({"ab", "c"}, ""));
    EXPECT_FALSE(authorization.Admit({"a", "bc"}, ""));
    EXPECT_EQ(authorization.StoredCode({"a", "bc"}), "");
}

TEST(PeerAuthorizationTest, ThePairKeepsItsFirstCodeUntilRemoved) {
    PeerAuthorization authorization;
    authorization.StoreCode({"peer", "c1"}, "");
    EXPECT_EQ(authorization.StoredCode({"peer", "c1"}), "");
    authorization.StoreCode({"peer", "c1"}, "first");
    authorization.StoreCode({"peer", "c1"}, "second");
    EXPECT_EQ(authorization.StoredCode({"peer", "c1"}), "first");
    authorization.RemoveConnection({"peer", "c1"});
    EXPECT_EQ(authorization.StoredCode({"peer", "c1"}), "");
    // The removal erased the stored entry, so "second" now counts as the first code.
    authorization.StoreCode({"peer", "c1"}, "second");
    EXPECT_EQ(authorization.StoredCode({"peer", "c1"}), "second");
}

}  // namespace
}  // namespace vopa
