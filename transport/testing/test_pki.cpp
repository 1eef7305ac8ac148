/*
 * Makes certificates, keys and revocation lists in memory with OpenSSL. A certificate passes
 * through a fixed order: NewIdentity fills in names, serial, validity and public key, AddExtension
 * adds to it where needed, and Sign comes last because the signature covers everything set before
 * it. The CA built in the constructor signs what Issue and CrlPem produce, while SelfSigned works
 * without it. Failures checked through Require surface as std::runtime_error.
 */
#include "transport/testing/test_pki.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace vopa::transport::testing {

void OpenSslFree::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
void OpenSslFree::operator()(X509* certificate) const { X509_free(certificate); }

namespace {

// Lets the callback write into a memory BIO and returns what it wrote as a string.
template <typename Write>
std::string ToPem(Write write) {
    BIO* memory = BIO_new(BIO_s_mem());
    write(memory);
    char* data = nullptr;
    const long length = BIO_get_mem_data(memory, &data);
    // The data pointer refers to memory the BIO owns, so the bytes are copied before the BIO is
    // freed.
    std::string pem(data, static_cast<size_t>(length));
    BIO_free(memory);
    return pem;
}

void Require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

// Needs the public key to be in the certificate already when the value is "hash", since the key
// identifier is computed from it.
void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Require(extension && X509_add_ext(certificate, extension, -1) == 1, "extension");
    // X509_add_ext stores its own copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
}

// Returns an unsigned certificate with a fresh key. A null issuer makes the subject its own
// issuer.
TestIdentity NewIdentity(const std::string& commonName, long serial, X509* issuer) {
    TestIdentity identity{KeyPtr(EVP_RSA_gen(2048)), CertificatePtr(X509_new())};
    X509* certificate = identity.certificate.get();
    Require(identity.key && certificate, "allocation");
    // The field counts from zero: 2 means X.509 version 3, the version that permits extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    // Starts 3600 seconds in the past and ends 86400 seconds ahead, a span of 25 hours in all.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
    X509_set_pubkey(certificate, identity.key.get());
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
    return identity;
}

void Sign(TestIdentity& identity, EVP_PKEY* key) {
    // X509_sign returns the signature's size, not 1, so success is any value above zero.
    Require(X509_sign(identity.certificate.get(), key, EVP_sha256()) > 0, "signing");
}

}  // namespace

std::string TestIdentity::CertificatePem() const {
    return ToPem([&](BIO* bio) { PEM_write_bio_X509(bio, certificate.get()); });
}

std::string TestIdentity::KeyPem() const {
    return ToPem([&](BIO* bio) { PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
}

// The CA takes serial 1, which is why issued certificates count from 2.
TestPki::TestPki() : ca_(NewIdentity("Vopa Test CA", 1, nullptr)) {
    AddExtension(ca_.certificate.get(), ca_.certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(ca_.certificate.get(), ca_.certificate.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(ca_.certificate.get(), ca_.certificate.get(), NID_subject_key_identifier, "hash");
    Sign(ca_, ca_.key.get());
}

// Each call uses up one serial, 2 for the first and 3 for the next, so a revocation entry can name
// a single certificate.
TestIdentity TestPki::Issue(const std::string& dnsName, bool serverAuth) {
    TestIdentity identity = NewIdentity(dnsName, nextSerial_++, ca_.certificate.get());
    X509* certificate = identity.certificate.get();
    AddExtension(certificate, ca_.certificate.get(), NID_basic_constraints, "CA:FALSE");
    AddExtension(certificate, ca_.certificate.get(), NID_ext_key_usage, serverAuth ? "serverAuth" : "clientAuth");
    AddExtension(certificate, ca_.certificate.get(), NID_subject_alt_name, ("DNS:" + dnsName).c_str());
    Sign(identity, ca_.key.get());
    return identity;
}

TestIdentity TestPki::SelfSigned(const std::string& commonName) {
    TestIdentity identity = NewIdentity(commonName, 1, nullptr);
    Sign(identity, identity.key.get());
    return identity;
}

std::string TestPki::CrlPem(const std::vector<const TestIdentity*>& revoked) const {
    // OpenSSL's set1 calls and the X509_REVOKED setters copy their arguments, so the two times
    // stay ours and are freed at the end. An empty list gives a valid CRL that revokes nothing.
    X509_CRL* crl = X509_CRL_new();
    X509_CRL_set_version(crl, 1);
    X509_CRL_set_issuer_name(crl, X509_get_subject_name(ca_.certificate.get()));
    ASN1_TIME* now = X509_gmtime_adj(nullptr, -60);
    ASN1_TIME* next = X509_gmtime_adj(nullptr, 86400);
    X509_CRL_set1_lastUpdate(crl, now);
    X509_CRL_set1_nextUpdate(crl, next);
    for (const TestIdentity* identity : revoked) {
        X509_REVOKED* entry = X509_REVOKED_new();
        X509_REVOKED_set_serialNumber(entry, X509_get_serialNumber(identity->certificate.get()));
        X509_REVOKED_set_revocationDate(entry, now);
        // Ownership of the entry passes to the CRL, so it is not freed here.
        X509_CRL_add0_revoked(crl, entry);
    }
    // Sorting by serial changes the encoded list, so it has to come before signing.
    X509_CRL_sort(crl);
    Require(X509_CRL_sign(crl, ca_.key.get(), EVP_sha256()) > 0, "CRL signing");
    std::string pem = ToPem([&](BIO* bio) { PEM_write_bio_X509_CRL(bio, crl); });
    ASN1_TIME_free(now);
    ASN1_TIME_free(next);
    X509_CRL_free(crl);
    return pem;
}

}  // namespace vopa::transport::testing
