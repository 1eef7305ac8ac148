/*
 * Makes an RSA key and a certificate signed with that same key. The work is done on local objects
 * that free themselves on an early return, and the caller's outputs are written once the last
 * check has passed.
 */
#include "transport/certificates/self_signed_certificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace {

// 10000 * 86400 seconds; the value still fits a 32-bit long, whose limit is 2147483647.
constexpr long kValiditySeconds = 864000000;  // 10000 days

struct OpenSslFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(BIO* bio) const { BIO_free(bio); }
};
template <typename T>
using Owned = std::unique_ptr<T, OpenSslFree>;

bool FillCertificate(X509* certificate, EVP_PKEY* key, const std::string& commonName) {
    // This points into the certificate, so the entries added below change its subject directly.
    X509_NAME* name = X509_get_subject_name(certificate);
    const auto* country = reinterpret_cast<const unsigned char*>("US");
    const auto* cn = reinterpret_cast<const unsigned char*>(commonName.c_str());
    // The version field counts from zero, so 2 means v3. The order matters: the subject must be
    // complete before it is copied as issuer, and signing comes last because the signature covers
    // all the other fields. X509_sign returns the signature's length, hence the test for more than
    // 0.
    return X509_set_version(certificate, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(certificate), 0) == 1 &&
           X509_gmtime_adj(X509_getm_notBefore(certificate), 0) &&
           X509_gmtime_adj(X509_getm_notAfter(certificate), kValiditySeconds) &&
           X509_set_pubkey(certificate, key) == 1 &&
           X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, country, -1, -1, 0) == 1 &&
           X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, cn, -1, -1, 0) == 1 &&
           X509_set_issuer_name(certificate, name) == 1 && X509_sign(certificate, key, EVP_sha256()) > 0;
}

}  // namespace

bool GenerateSelfSignedCertificate(const std::string& commonName, CertificateHolder* certificate,
                                   std::string* privateKey) {
    const Owned<EVP_PKEY> key(EVP_RSA_gen(2048));
    const Owned<X509> working(X509_new());
    if (!key || !working || !FillCertificate(working.get(), key.get(), commonName)) return false;

    const Owned<BIO> memory(BIO_new(BIO_s_mem()));
    if (!memory || i2d_PrivateKey_bio(memory.get(), key.get()) != 1) return false;
    char* bytes = nullptr;
    // The bytes still belong to the BIO, so they must be copied before it is freed on return.
    const long length = BIO_get_mem_data(memory.get(), &bytes);
    if (length <= 0) return false;

    X509* copy = X509_dup(working.get());
    if (!copy) return false;
    certificate->Reset(copy);
    privateKey->assign(bytes, static_cast<size_t>(length));
    return true;
}
