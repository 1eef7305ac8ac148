/*
 * Generates a new ECDSA identity on each call and converts both halves from PEM to DER: the
 * certificate with the library's own helper, the key by parsing it with OpenSSL and encoding it
 * again.
 */
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "rtc_base/ssl_certificate.h"
#include "rtc_base/ssl_identity.h"

namespace vopa::testing {

// A certificate and private key as DER bytes, the form the secure
// preferences keep the Connect identity in.
struct DerIdentity {
    // Binary data that may contain zero bytes, so use it with its size.
    std::string certificate;
    std::string key;
};

inline DerIdentity MakeDerIdentity() {
    const std::unique_ptr<rtc::SSLIdentity> identity = rtc::SSLIdentity::Create("vopa", rtc::KT_ECDSA);
    DerIdentity der;
    rtc::SSLIdentity::PemToDer("CERTIFICATE", identity->certificate().ToPEMString(), &der.certificate);
    const std::string keyPem = identity->PrivateKeyToPEMString();
    // The BIO reads the string in place, so keyPem has to stay alive and unchanged until the key
    // is parsed.
    BIO* bio = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    // Starting from null makes i2d_PrivateKey allocate the buffer, which is why it is released
    // with OPENSSL_free below.
    unsigned char* bytes = nullptr;
    const int length = i2d_PrivateKey(key, &bytes);
    if (length > 0) der.key.assign(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
    OPENSSL_free(bytes);
    EVP_PKEY_free(key);
    BIO_free(bio);
    return der;
}

}  // namespace vopa::testing
