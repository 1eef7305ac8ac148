/*
 * Checks the security phase against scripted server bytes, comparing what the client sent, the
 * errors it reported and the state it reached. Handshake gets a connection past the version
 * exchange, after which a test feeds the server's bytes, in some tests in two parts or byte by
 * byte to show that a step resumes where it stopped. The DES and TLS tests also call functions
 * directly, the latter in place of the owner that brings TLS up. The case tables expect the
 * client's own order of preference to win over the order of the offer.
 */
#include "protocol/vnc/vnc_security.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "protocol/vnc/recording_vnc_callbacks.h"
#include "protocol/vnc/vnc_test_bytes.h"

namespace vopa {
namespace {

using testing::Bytes;
using testing::U16;
using testing::U32;
using testing::VncTestConnection;

// Captures the lines of the process logger for the life of a test.
class VncLogCapture {
public:
    // The sink already exists here, although it is declared further down, because member
    // initialisers run before the constructor body.
    VncLogCapture() { Logger::Instance()->SetSinks({sink}); }
    ~VncLogCapture() { Logger::Instance()->SetSinks({}); }
    bool Has(const std::string& text) const { return sink->HasText(text); }

    std::shared_ptr<vopa::testing::CaptureSink> sink = std::make_shared<vopa::testing::CaptureSink>();
};

// A connection that has answered the version of a server of `minor`.
void Handshake(VncTestConnection& connection, int minor) {
    // Both forms are 12 bytes long, which the totalConsumed checks count on; a minor other than
    // 889 must have one digit.
    const std::string version = minor == 889 ? "RFB 003.889\n" : "RFB 003.00" + std::to_string(minor) + "\n";
    ASSERT_GE(connection.Feed(version), 0);
    connection.callbacks.TakeSent();
}

struct SelectionCase {
    std::vector<int> offered;
    uint32_t preferred;
    int selected;
    int32_t nextState;
};

class VncTypeSelectionTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(VncTypeSelectionTest, SelectsTheFirstOfItsOwnOrderThatIsOffered) {
    const SelectionCase& c = GetParam();
    std::string offer = Bytes({static_cast<int>(c.offered.size())});
    for (int type : c.offered) offer += Bytes({type});
    // Includes 0 and the full size, so one part may be empty. Each split needs a new connection,
    // as the state has moved on.
    for (size_t split = 0; split <= offer.size(); ++split) {
        VncTestConnection connection;
        connection.context.preferredSecurityType = c.preferred;
        Handshake(connection, 8);
        ASSERT_GE(connection.FeedSplit(offer, split), 0);
        EXPECT_EQ(connection.callbacks.sent, Bytes({c.selected})) << split;
        EXPECT_EQ(connection.context.securityType, c.selected);
        EXPECT_EQ(connection.context.state, c.nextState);
    }
}

// Offer {2, 1} gives 1 although 2 comes first in it, as None precedes VNC authentication in the
// client's order. With {1, 2} a preference of 2 overrides that order. 0x101 must be narrowed to 1,
// or securityType would read 257.
INSTANTIATE_TEST_SUITE_P(
    Offers, VncTypeSelectionTest,
    ::testing::Values(SelectionCase{{2, 1}, 0, 1, kVncWaitSecurityResult}, SelectionCase{{2, 30}, 0, 30, kVncArdAuth},
                      SelectionCase{{1, 19}, 0, 19, kVncVencrypt}, SelectionCase{{1, 18, 2}, 0, 18, kVncStartTls},
                      SelectionCase{{30, 2}, 0, 30, kVncArdAuth}, SelectionCase{{2}, 0, 2, kVncWaitChallenge},
                      SelectionCase{{1, 2}, 2, 2, kVncWaitChallenge}, SelectionCase{{2, 1}, 0x101, 1, kVncWaitSecurityResult}));

TEST(VncSecurityTest, APreferredTypeThisClientDoesNotSpeakIsSentAndThenFails) {
    VncTestConnection connection;
    connection.context.preferredSecurityType = 16;
    Handshake(connection, 8);
    // One Feed covers both steps: the selection of 16 succeeds, and the step after it fails on
    // kVncUnknownSecurity.
    EXPECT_LT(connection.Feed(Bytes({2, 1, 16})), 0);
    EXPECT_EQ(connection.callbacks.sent, Bytes({16}));
    EXPECT_EQ(connection.context.state, kVncUnknownSecurity);
}

TEST(VncSecurityTest, NoTypeInCommonReportsCode4AndSendsNothing) {
    VncTestConnection connection;
    Handshake(connection, 8);
    EXPECT_LT(connection.Feed(Bytes({1, 16})), 0);
    EXPECT_EQ(connection.callbacks.errors, std::vector<int32_t>{kVncErrorNoCommonType});
    EXPECT_EQ(connection.callbacks.sent, "");
}

TEST(VncSecurityTest, NoneOnRfb37GoesStraightToClientInit) {
    VncTestConnection connection;
    Handshake(connection, 7);
    ASSERT_GE(connection.Feed(Bytes({1, 1})), 0);
    // The first 1 is the selected type and the second the shared flag of ClientInit; no security
    // result is read in between.
    EXPECT_EQ(connection.callbacks.sent, Bytes({1, 1}));
    EXPECT_EQ(connection.context.state, kVncWaitServerInit);
}

TEST(VncSecurityTest, Rfb33ServerChoosingVncAuthGetsTheResponseWithoutASelection) {
    VncTestConnection connection;
    ASSERT_TRUE(vnc_set_credentials(&connection.context, "", "password"));
    Handshake(connection, 3);
    std::string challenge;
    for (int i = 0; i < 16; ++i) challenge += Bytes({i});
    // U32(2) is the server's choice. Single bytes make the client wait within the 4-byte type and
    // within the 16-byte challenge.
    ASSERT_GE(connection.FeedByteByByte(U32(2) + challenge), 0);
    EXPECT_EQ(connection.callbacks.sent, Bytes({0xb8, 0x66, 0x92, 0x41, 0x25, 0xc8, 0xee, 0xbb, 0x9d, 0xeb, 0xc1,
                                                0xdb, 0x61, 0xc5, 0x38, 0xe2}));
    EXPECT_EQ(connection.context.state, kVncWaitSecurityResult);
    EXPECT_LT(connection.Feed(U32(1)), 0);
    EXPECT_EQ(connection.callbacks.errors, std::vector<int32_t>{kVncErrorAuthFailed});
}

TEST(VncSecurityTest, Rfb33ServerRefusingSendsItsReason) {
    VncTestConnection connection;
    Handshake(connection, 3);
    // The text is complete after 12 bytes, and the report takes one more step with no bytes left.
    EXPECT_LT(connection.Feed(U32(0) + U32(4) + "busy"), 0);
    EXPECT_EQ(connection.callbacks.errors, std::vector<int32_t>{kVncErrorServerReason});
    EXPECT_STREQ(connection.context.errorText, "busy");
}

struct DesCase {
    const char* password;
    std::string response;  // to the challenge 00 01 ... 0f
};

class VncDesTest : public ::testing::TestWithParam<DesCase> {};

// Reference responses from python3-cryptography's DES with the bit-reversed key.
TEST_P(VncDesTest, AnswersTheChallengeWithTheFirstEightPasswordBytes) {
    VncTestConnection connection;
    ASSERT_TRUE(vnc_set_credentials(&connection.context, "", GetParam().password));
    uint8_t challenge[16];
    for (int i = 0; i < 16; ++i) challenge[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(vnc_security_vnc_auth(&connection.context, challenge), 1);
    EXPECT_EQ(connection.callbacks.sent, GetParam().response);
}

// Turns pairs of hex digits into bytes, so ad becomes 173. The number of digits must be even, as a
// single last one would become a byte of its own.
std::string Hex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The first two passwords differ only after the eighth byte and so share a response. The last two
// are shorter than eight bytes and test the padding.
INSTANTIATE_TEST_SUITE_P(Passwords, VncDesTest,
                         ::testing::Values(DesCase{"secret12XY", Hex("adcfb66eea4b1c60bd19e881dfc0b94e")},
                                           DesCase{"secret12", Hex("adcfb66eea4b1c60bd19e881dfc0b94e")},
                                           DesCase{"", Hex("491e890de9ace932838a49792f2213f3")},
                                           DesCase{"a", Hex("449407fb6f71bd517aca76866568a4e2")}));

TEST(VncSecurityTest, CredentialsLongerThan62BytesAreRefusedBeforeConnecting) {
    VncContext context;
    vnc_context_init(&context);
    EXPECT_TRUE(vnc_set_credentials(&context, std::string(62, 'u'), std::string(62, 'p')));
    EXPECT_FALSE(vnc_set_credentials(&context, "user", std::string(63, 'p')));
    EXPECT_FALSE(vnc_set_credentials(&context, std::string(63, 'u'), "password"));
    // Still the 62 bytes of the first call. In the third call the password alone would have
    // fitted, so storing it before checking the user name would show here.
    EXPECT_EQ(std::string(context.password), std::string(62, 'p'));
    vnc_context_destroy(&context);
}

// A connection that selected None on an RFB 3.8 server.
class VncSecurityResultTest : public ::testing::Test {
protected:
    // Leaves the connection waiting for the 4-byte result, since None has no data of its own.
    void SetUp() override {
        Handshake(connection, 8);
        ASSERT_GE(connection.Feed(Bytes({1, 1})), 0);
        connection.callbacks.TakeSent();
    }
    VncTestConnection connection;
};

TEST_F(VncSecurityResultTest, OkSendsClientInitWithTheSharedFlag) {
    ASSERT_GE(connection.FeedByteByByte(U32(0)), 0);
    EXPECT_EQ(connection.callbacks.sent, Bytes({1}));
    EXPECT_EQ(connection.context.state, kVncWaitServerInit);
}

TEST_F(VncSecurityResultTest, AnyOtherResultFailsAtOnce) {
    EXPECT_LT(connection.Feed(U32(2)), 0);
    EXPECT_EQ(connection.callbacks.errors, std::vector<int32_t>{kVncErrorAuthFailed});
    EXPECT_EQ(connection.callbacks.sent, "");
}

TEST(VncFailureReasonTest, Keeps511BytesOfALongReasonAndConsumesItAll) {
    const std::string reason(600, 'r');
    const std::string message = Bytes({0}) + U32(600) + reason;
    // The message has 1 + 4 + 600 = 605 bytes, to which totalConsumed adds the 12 of the version.
    // Steps of 7 give 87 splits, at offsets 0 to 602.
    for (size_t split = 0; split <= message.size(); split += 7) {
        VncTestConnection connection;
        Handshake(connection, 8);
        EXPECT_LT(connection.FeedSplit(message, split), 0);
        EXPECT_EQ(connection.totalConsumed, 12 + 605u) << split;
        EXPECT_EQ(std::string(connection.context.errorText), reason.substr(0, 511));
        EXPECT_EQ(connection.callbacks.errors, std::vector<int32_t>{kVncErrorServerReason});
    }
}

TEST(VncFailureReasonTest, AFourGigabyteReasonIsSkippedAsItArrives) {
    VncTestConnection connection;
    Handshake(connection, 8);
    ASSERT_GE(connection.Feed(Bytes({0}) + U32(0xFFFFFFFF)), 0);
    // Sixteen parts of 65536 bytes make 1048576, far below the announced 4294967295, so the reason
    // is still running and no error may be reported yet. Pending must be empty because skipped
    // bytes are consumed at once, not collected.
    for (int i = 0; i < 16; ++i) ASSERT_GE(connection.Feed(std::string(1 << 16, 'r')), 0);
    EXPECT_TRUE(connection.pending.empty());
    EXPECT_EQ(std::string(connection.context.errorText), std::string(511, 'r'));
    EXPECT_TRUE(connection.callbacks.errors.empty());
}

// VeNCrypt up to the subtype acknowledgement.
std::string VencryptServer(const std::vector<uint32_t>& subtypes, int ack = 1) {
    // The version 0, 2 comes first, then 0 for an accepted version, a one-byte count and the
    // subtypes. An ack of 1 accepts the chosen subtype; 0 refuses it, as in the last fault case.
    std::string bytes = Bytes({0, 2, 0, static_cast<int>(subtypes.size())});
    for (uint32_t subtype : subtypes) bytes += U32(subtype);
    return bytes + Bytes({ack});
}

struct VencryptCase {
    std::vector<uint32_t> offered;
    uint32_t selected;
};

class VncVencryptTest : public ::testing::TestWithParam<VencryptCase> {};

TEST_P(VncVencryptTest, PrefersCheckedCertificatesAndResumesAtEverySplit) {
    const VencryptCase& c = GetParam();
    const std::string server = VencryptServer(c.offered);
    for (size_t split = 0; split <= server.size(); ++split) {
        VncTestConnection connection;
        Handshake(connection, 8);
        ASSERT_GE(connection.Feed(Bytes({1, 19})), 0);
        ASSERT_GE(connection.FeedSplit(server, split), 0);
        EXPECT_EQ(connection.callbacks.sent, Bytes({19, 0, 2}) + U32(c.selected)) << split;
        EXPECT_EQ(connection.context.state, kVncStartTls);
        // 14 is the 12-byte version plus the two bytes of the type list. Two subtypes make server
        // 4 + 8 + 1 = 13 bytes, so 27 in all.
        EXPECT_EQ(connection.totalConsumed, 14 + server.size());
        EXPECT_GE(connection.callbacks.startTls, 1);  // the owner ignores repeats
    }
}

// Together the cases fix part of the order: 262 before 257, 257 before 259, 259 before 258, and
// 260 before 261.
INSTANTIATE_TEST_SUITE_P(Subtypes, VncVencryptTest,
                         ::testing::Values(VencryptCase{{258, 259}, 259}, VencryptCase{{258, 259, 257}, 257},
                                           VencryptCase{{257, 262, 258}, 262}, VencryptCase{{261, 260}, 260},
                                           VencryptCase{{258}, 258}));

struct VencryptFaultCase {
    std::string server;
    const char* logged;
};

class VncVencryptFaultTest : public ::testing::TestWithParam<VencryptFaultCase> {};

TEST_P(VncVencryptFaultTest, FailsWithItsReason) {
    VncLogCapture logs;
    VncTestConnection connection;
    Handshake(connection, 8);
    ASSERT_GE(connection.Feed(Bytes({1, 19})), 0);
    EXPECT_LT(connection.Feed(GetParam().server), 0);
    EXPECT_TRUE(logs.Has(GetParam().logged));
}

// Each fault stops the exchange at a later point: the version refused, a count of 16 rejected
// before a subtype arrives, a list with only the unsupported 5, and the chosen subtype refused.
INSTANTIATE_TEST_SUITE_P(Faults, VncVencryptFaultTest,
                         ::testing::Values(VencryptFaultCase{Bytes({0, 2, 1}), "vencrypt ack not received"},
                                           VencryptFaultCase{Bytes({0, 2, 0, 16}), "too many subtypes"},
                                           VencryptFaultCase{Bytes({0, 2, 0, 1}) + U32(5), "No supported vencrypt types"},
                                           VencryptFaultCase{VencryptServer({257}, 0), "vencrypt post subtype ack failed"}));

TEST(VncTlsEstablishedTest, ContinuesByTheSelectedSubtype) {
    const struct {
        uint32_t subtype;
        int32_t state;
        bool verifies;
    } cases[] = {{257, kVncWaitSecurityResult, false}, {258, kVncWaitChallenge, false},
                 {259, kVncWaitSecurityResult, false}, {260, kVncWaitSecurityResult, true},
                 {261, kVncWaitChallenge, true},       {262, kVncWaitSecurityResult, true}};
    for (const auto& c : cases) {
        VncTestConnection connection;
        ASSERT_TRUE(vnc_set_credentials(&connection.context, "ann", "pw"));
        Handshake(connection, 8);
        ASSERT_GE(connection.Feed(Bytes({1, 19}) + VencryptServer({c.subtype})), 0);
        connection.callbacks.TakeSent();
        EXPECT_EQ(vnc_security_tls_verifies_server(&connection.context), c.verifies);
        // Called as the owner would after its handshake; no TLS runs in this test.
        ASSERT_GE(vnc_security_tls_established(&connection.context), 0);
        // An empty Feed runs the steps that take no bytes: subtypes 257 and 260 move from
        // kVncSecurityNone to kVncWaitSecurityResult, while a challenge step just waits.
        ASSERT_GE(connection.Feed(""), 0);
        EXPECT_EQ(connection.context.state, c.state) << c.subtype;
        const bool plain = c.subtype == 259 || c.subtype == 262;
        EXPECT_EQ(connection.callbacks.sent, plain ? U32(3) + U32(2) + "annpw" : "") << c.subtype;
        if (plain) {
            // Plain has sent a user name, so a result of 1 gives the credentials code here and not
            // the general one.
            EXPECT_LT(connection.Feed(U32(1)), 0);
            EXPECT_EQ(connection.callbacks.errors, std::vector<int32_t>{kVncErrorCredentialsRejected});
        }
    }
}

}  // namespace
}  // namespace vopa
