/*
 * Converts DER bytes to PEM text with OpenSSL: each function parses the bytes into an object,
 * writes it to a memory BIO and copies the text out. A failure at any step gives an empty
 * optional.
 */
#include "peer/identity_pem.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace vopa {
namespace {

std::optional<std::string> BioText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    if (length <= 0) return std::nullopt;
    // The data belongs to the BIO, so it is copied before the caller frees that.
    return std::string(data, static_cast<size_t>(length));
}

}  // namespace

std::optional<std::string> CertificatePem(const std::string& der) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    // The parser moves the pointer it is given, hence the separate `bytes`.
    X509* certificate = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
    if (!certificate) return std::nullopt;
    BIO* bio = BIO_new(BIO_s_mem());
    std::optional<std::string> pem;
    if (bio && PEM_write_bio_X509(bio, certificate) == 1) pem = BioText(bio);
    // Also reached when BIO_new failed; BIO_free accepts null.
    BIO_free(bio);
    X509_free(certificate);
    return pem;
}

std::optional<std::string> PrivateKeyPem(const std::string& der) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    // Works out the key type from the encoding itself.
    EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &bytes, static_cast<long>(der.size()));
    if (!key) return std::nullopt;
    BIO* bio = BIO_new(BIO_s_mem());
    std::optional<std::string> pem;
    // Unencrypted: the library takes the key as plain PEM.
    if (bio && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) pem = BioText(bio);
    BIO_free(bio);
    EVP_PKEY_free(key);
    return pem;
}

}  // namespace vopa
