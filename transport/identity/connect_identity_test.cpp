#include "transport/identity/connect_identity.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "base/testing/temp_settings_folders.h"
#include "contacts/preferences.h"

namespace {

X509* Decode(const std::string& der) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    return d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
}

std::string NameText(const X509_NAME* name) {
    char text[256];
    X509_NAME_oneline(name, text, sizeof text);
    return text;
}

TEST(ConnectIdentityTest, IsASelfSignedCertificateForVopaWithItsKey) {
    std::string certificate;
    std::string key;
    ASSERT_TRUE(GenerateConnectIdentity(&certificate, &key));

    X509* decoded = Decode(certificate);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(NameText(X509_get_subject_name(decoded)), "/C=US/CN=vopa");
    EXPECT_EQ(NameText(X509_get_issuer_name(decoded)), "/C=US/CN=vopa");
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    EVP_PKEY* privateKey = d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &keyBytes, static_cast<long>(key.size()));
    ASSERT_NE(privateKey, nullptr);
    EXPECT_EQ(X509_check_private_key(decoded, privateKey), 1);
    EVP_PKEY_free(privateKey);
    X509_free(decoded);
}

TEST(ConnectIdentityTest, IsMadeOnceAndKeptInTheSecurePreferences) {
    vopa::testing::TempSettingsFolders folders;
    std::string certificate;
    std::string key;
    {
        vopa::Preferences preferences;
        ASSERT_TRUE(LoadOrCreateConnectIdentity(preferences, &certificate, &key));
    }
    vopa::Preferences reopened;
    std::string storedCertificate;
    std::string storedKey;
    ASSERT_TRUE(reopened.GetConnectIdentity(&storedCertificate, &storedKey));
    EXPECT_EQ(storedCertificate, certificate);
    EXPECT_EQ(storedKey, key);
    EXPECT_EQ(reopened.GetString("ConnectIdentityKey", "").find(key), std::string::npos)
        << "the key is not kept in the plain values";

    std::string again;
    std::string againKey;
    ASSERT_TRUE(LoadOrCreateConnectIdentity(reopened, &again, &againKey));
    EXPECT_EQ(again, certificate);
    EXPECT_EQ(againKey, key);
}

TEST(ConnectIdentityTest, AHalfMissingIdentityIsReplacedWhole) {
    vopa::testing::TempSettingsFolders folders;
    vopa::Preferences preferences;
    preferences.SetConnectIdentity("", "orphan key");

    std::string certificate;
    std::string key;
    ASSERT_TRUE(LoadOrCreateConnectIdentity(preferences, &certificate, &key));

    EXPECT_FALSE(certificate.empty());
    EXPECT_NE(key, "orphan key");
    std::string storedCertificate;
    std::string storedKey;
    ASSERT_TRUE(preferences.GetConnectIdentity(&storedCertificate, &storedKey));
    EXPECT_EQ(storedKey, key);
}

}  // namespace
