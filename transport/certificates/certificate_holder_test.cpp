/*
 * Checks that a holder encodes its certificate once, that the bytes decode to the same
 * certificate, and that an empty holder yields none.
 */
#include "transport/certificates/certificate_holder.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include "transport/testing/test_pki.h"

namespace {

using vopa::transport::testing::TestPki;

TEST(CertificateHolderTest, AnEmptyHolderHasNoEncodingAndLeavesTheBytesAlone) {
    CertificateHolder holder;
    std::string der = "untouched";
    EXPECT_FALSE(CertificateToDer(holder, &der));
    EXPECT_EQ(der, "untouched");
}

TEST(CertificateHolderTest, EncodesOnceAndGivesTheSameBytesEveryTime) {
    auto identity = TestPki::SelfSigned("holder");
    CertificateHolder holder(X509_dup(identity.certificate.get()));
    std::string first;
    std::string second;
    ASSERT_TRUE(CertificateToDer(holder, &first));
    ASSERT_TRUE(CertificateToDer(holder, &second));
    EXPECT_EQ(first, second);
    // Equal addresses show that the stored string is returned, not a fresh encoding.
    EXPECT_EQ(holder.Der().data(), holder.Der().data());

    // d2i_X509 advances this pointer, so it must not be the string's own.
    const auto* bytes = reinterpret_cast<const unsigned char*>(first.data());
    X509* decoded = d2i_X509(nullptr, &bytes, static_cast<long>(first.size()));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(X509_cmp(decoded, identity.certificate.get()), 0);
    X509_free(decoded);

    holder.FreeCertificate();
    EXPECT_TRUE(holder.empty());
    // This would still succeed if freeing the certificate left the stored bytes behind.
    EXPECT_FALSE(CertificateToDer(holder, &first));
}

}  // namespace
