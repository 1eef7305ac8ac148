/*
 * Generates certificates and checks them from outside the generator: through the openssl program's
 * text output, through OpenSSL's key check, and by comparing two results made for the same name.
 * The first test needs the openssl program to be installed.
 */
#include "transport/certificates/self_signed_certificate.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "platform/testing/run_program.h"

namespace {

TEST(SelfSignedCertificateTest, OpensslShowsTheGeneratedFields) {
    CertificateHolder holder;
    std::string key;
    ASSERT_TRUE(GenerateSelfSignedCertificate("vopa", &holder, &key));

    // Without an -in option openssl reads the certificate from standard input, so the DER bytes
    // are passed along as input.
    const auto shown =
        vopa::platform::testing::RunProgram({"openssl", "x509", "-inform", "DER", "-noout", "-text"}, holder.Der());
    ASSERT_TRUE(shown) << "openssl must be installed";
    ASSERT_EQ(shown->exitCode, 0);
    const std::string& text = shown->output;
    // The number in brackets is the stored version, 2, which stands for v3. Issuer and subject
    // must match because the certificate is self-signed.
    for (const char* field : {"Version: 3 (0x2)", "Serial Number: 0 (0x0)", "Issuer: C = US, CN = vopa",
                              "Subject: C = US, CN = vopa", "Public-Key: (2048 bit)", "Exponent: 65537 (0x10001)",
                              "Signature Algorithm: sha256WithRSAEncryption"}) {
        EXPECT_NE(text.find(field), std::string::npos) << field << " in\n" << text;
    }
    EXPECT_EQ(text.find("X509v3 extensions"), std::string::npos);

    // ASN1_TIME_diff splits the gap into whole days and leftover seconds, so both are compared.
    int days = 0;
    int seconds = 0;
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(holder.certificate()),
                             X509_get0_notAfter(holder.certificate())),
              1);
    EXPECT_EQ(days, 10000);
    EXPECT_EQ(seconds, 0);
}

TEST(SelfSignedCertificateTest, TheKeyBytesAreThePkcs1KeyOfTheCertificate) {
    CertificateHolder holder;
    std::string key;
    ASSERT_TRUE(GenerateSelfSignedCertificate("vopa", &holder, &key));

    const auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
    EVP_PKEY* decoded = d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &bytes, static_cast<long>(key.size()));
    ASSERT_NE(decoded, nullptr) << "an RSAPrivateKey structure";
    // Compares the certificate's public key with the decoded key; 1 means that they belong
    // together.
    EXPECT_EQ(X509_check_private_key(holder.certificate(), decoded), 1);
    EVP_PKEY_free(decoded);
}

TEST(SelfSignedCertificateTest, EveryCallMakesANewKey) {
    CertificateHolder first;
    CertificateHolder second;
    std::string firstKey;
    std::string secondKey;
    ASSERT_TRUE(GenerateSelfSignedCertificate("vopa", &first, &firstKey));
    ASSERT_TRUE(GenerateSelfSignedCertificate("vopa", &second, &secondKey));
    EXPECT_NE(firstKey, secondKey);
    // Name and serial number are the same in both, but each certificate carries its own public key
    // and signature, so the encodings differ too.
    EXPECT_NE(first.Der(), second.Der());
}

}  // namespace
