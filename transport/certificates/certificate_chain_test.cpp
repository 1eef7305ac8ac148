/*
 * Checks chain verification, chain copying and the peer callback against a private test CA. The
 * suite issues its certificates once, and a test then writes a trust file and points SSL_CERT_FILE
 * at it before it verifies. Whether that file also holds a revocation list decides if the first
 * verification pass can succeed or has to be retried. Two tests also capture the log to see which
 * path was taken.
 */
#include "transport/certificates/certificate_chain.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>
#include <string>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"
#include "transport/testing/test_pki.h"

namespace {

using vopa::platform::testing::ScopedEnvironment;
using vopa::platform::testing::ScopedTempDir;
using vopa::transport::testing::TestIdentity;
using vopa::transport::testing::TestPki;

// The holder frees what it is given, so it gets a duplicate and the shared identity keeps its own
// certificate.
CertificateChain ChainOf(const TestIdentity& identity, bool ignoreRevocationFailures) {
    CertificateChain chain;
    chain.ignoreRevocationFailures = ignoreRevocationFailures;
    chain.certificates.emplace_back(X509_dup(identity.certificate.get()));
    return chain;
}

// One test CA, its certificates, and a trust store of only that CA that
// OpenSSL's default paths point at.
class CertificateChainTest : public ::testing::Test {
protected:
    // The identities are shared by the whole suite, so tests must not change them. All but the
    // self-signed one are issued by the CA.
    static void SetUpTestSuite() {
        pki = std::make_unique<TestPki>();
        good = std::make_unique<TestIdentity>(pki->Issue("good.test"));
        clientOnly = std::make_unique<TestIdentity>(pki->Issue("client.test", /*serverAuth=*/false));
        revoked = std::make_unique<TestIdentity>(pki->Issue("revoked.test"));
        self = std::make_unique<TestIdentity>(TestPki::SelfSigned("self.test"));
    }
    static void TearDownTestSuite() {
        good.reset();
        clientOnly.reset();
        revoked.reset();
        self.reset();
        pki.reset();
    }

    // Must run before a verification that should find the CA. The list names the revoked identity
    // alone, so the other certificates of the CA pass the revocation check.
    void TrustTheCa(bool withRevocationList) {
        std::string store = pki->ca().CertificatePem();
        // Certificates and revocation lists can follow one another in one PEM file, so appending
        // the list is enough.
        if (withRevocationList) store += pki->CrlPem({revoked.get()});
        // The emplace destroys the previous override before it builds the new one, so a test may
        // call this repeatedly, as the case table does.
        certFile.emplace("SSL_CERT_FILE", folder.WriteFile("trusted.pem", store));
    }

    static std::unique_ptr<TestPki> pki;
    static std::unique_ptr<TestIdentity> good;
    static std::unique_ptr<TestIdentity> clientOnly;
    static std::unique_ptr<TestIdentity> revoked;
    static std::unique_ptr<TestIdentity> self;
    ScopedTempDir folder;
    // Initialised from folder, so it must be declared after it; destruction in reverse order also
    // ends both overrides before the folder goes. OpenSSL finds certificates in a directory by
    // hashed file names, so trusted.pem is not picked up this way.
    ScopedEnvironment certDir{"SSL_CERT_DIR", folder.path()};
    std::optional<ScopedEnvironment> certFile;
};
std::unique_ptr<TestPki> CertificateChainTest::pki;
std::unique_ptr<TestIdentity> CertificateChainTest::good;
std::unique_ptr<TestIdentity> CertificateChainTest::clientOnly;
std::unique_ptr<TestIdentity> CertificateChainTest::revoked;
std::unique_ptr<TestIdentity> CertificateChainTest::self;

TEST_F(CertificateChainTest, AcceptsOnlyTrustedServerCertificatesForTheirHost) {
    struct Case {
        const char* label;
        const TestIdentity* identity;
        const char* host;
        bool ignoreRevocationFailures;
        bool revocationList;
        bool accepted;
    };
    // The flags are ignoreRevocationFailures, revocationList and accepted. The last two rows
    // differ only in the first flag: without a list the check ends in error 3, which is retried
    // and accepted when the flag is true and refused when it is false. The revoked row has its
    // list, so its error is a different one and the flag does not help.
    const Case cases[] = {
        {"right host", good.get(), "good.test", false, true, true},
        {"wrong host", good.get(), "other.test", true, true, false},
        {"no host name to compare", good.get(), "", true, true, true},
        {"not for server authentication", clientOnly.get(), "client.test", true, true, false},
        {"self-signed, not in the store", self.get(), "self.test", true, true, false},
        {"revoked, even ignoring revocation failures", revoked.get(), "revoked.test", true, true, false},
        {"no revocation list, failures ignored", good.get(), "good.test", true, false, true},
        {"no revocation list, failures count", good.get(), "good.test", false, false, false},
    };
    for (const auto& c : cases) {
        TrustTheCa(c.revocationList);
        EXPECT_EQ(VerifyCertificateChain(ChainOf(*c.identity, c.ignoreRevocationFailures), c.host), c.accepted)
            << c.label;
    }
}

TEST_F(CertificateChainTest, ARevocationCheckThatCannotRunIsLoggedAndRetried) {
    auto sink = std::make_shared<vopa::testing::CaptureSink>();
    // The logger is process-wide, so the sink is taken off again below; EXPECT lets the test go on
    // to that step even when the verification result is wrong.
    vopa::Logger::Instance()->SetSinks({sink});
    TrustTheCa(false);

    EXPECT_TRUE(VerifyCertificateChain(ChainOf(*good, true), "good.test"));

    const auto texts = sink->texts();
    vopa::Logger::Instance()->SetSinks({});
    // The 3 is X509_V_ERR_UNABLE_TO_GET_CRL in decimal, and the trailing space belongs to the
    // logged text.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "CRL check failed with 3 - retrying while ignoring crl failure "),
              texts.end());
}

TEST_F(CertificateChainTest, ARefusedChainLogsTheVerificationErrorInHexadecimal) {
    auto sink = std::make_shared<vopa::testing::CaptureSink>();
    vopa::Logger::Instance()->SetSinks({sink});
    TrustTheCa(false);

    // The missing list cannot hide the wrong name: the retry without revocation checking would
    // still end in the mismatch. In hexadecimal 62 is 3 * 16 + 14, hence 3E.
    EXPECT_FALSE(VerifyCertificateChain(ChainOf(*good, true), "wrong.test"));

    const auto texts = sink->texts();
    vopa::Logger::Instance()->SetSinks({});
    // X509_V_ERR_HOSTNAME_MISMATCH, 62.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Could not verify policy - error: 3E"), texts.end());
}

TEST_F(CertificateChainTest, AnEmptyChainIsRefused) {
    // With a full store in place, the refusal can only come from the chain being empty.
    TrustTheCa(true);
    EXPECT_FALSE(VerifyCertificateChain(CertificateChain{}, "good.test"));
}

TEST_F(CertificateChainTest, CopyingAStackDuplicatesEveryCertificateInOrder) {
    STACK_OF(X509)* stack = sk_X509_new_null();
    // Pushing takes no reference, so freeing the stack below leaves both certificates with their
    // owners.
    sk_X509_push(stack, good->certificate.get());
    sk_X509_push(stack, pki->ca().certificate.get());
    CertificateChain chain;

    EXPECT_TRUE(CopyCertificateChain(chain, stack));
    // The null stack succeeds but adds nothing, which is why the size below is still 2.
    EXPECT_TRUE(CopyCertificateChain(chain, nullptr));

    sk_X509_free(stack);
    ASSERT_EQ(chain.certificates.size(), 2u);
    EXPECT_EQ(X509_cmp(chain.certificates[0].certificate(), good->certificate.get()), 0);
    EXPECT_EQ(X509_cmp(chain.certificates[1].certificate(), pki->ca().certificate.get()), 0);
}

TEST_F(CertificateChainTest, ThePeerCallbackAlwaysChecksAHostName) {
    TrustTheCa(true);
    EXPECT_TRUE(VerifyPeerCertificateCallback(good->certificate.get(), "good.test"));
    EXPECT_FALSE(VerifyPeerCertificateCallback(good->certificate.get(), "other.test"));
    // The same certificate passed for its own name above, so it is the empty name that is refused.
    EXPECT_FALSE(VerifyPeerCertificateCallback(good->certificate.get(), ""));
    EXPECT_FALSE(VerifyPeerCertificateCallback(nullptr, "good.test"));
}

}  // namespace
