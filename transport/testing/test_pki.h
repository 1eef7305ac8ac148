#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>
#include <vector>

namespace vopa::transport::testing {

struct OpenSslFree {
    void operator()(EVP_PKEY* key) const;
    void operator()(X509* certificate) const;
};
using KeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree>;
using CertificatePtr = std::unique_ptr<X509, OpenSslFree>;

struct TestIdentity {
    KeyPtr key;
    CertificatePtr certificate;
    std::string CertificatePem() const;
    std::string KeyPem() const;
};

// A certificate authority of the test's own, issuing server certificates
// and revocation lists. Keys are RSA 2048.
class TestPki {
public:
    TestPki();

    const TestIdentity& ca() const { return ca_; }
    // Signed by the CA for `dnsName` (subject CN and subjectAltName), valid
    // from an hour ago for a day; for server authentication unless `serverAuth` is false.
    TestIdentity Issue(const std::string& dnsName, bool serverAuth = true);
    // A self-signed certificate (subject equals issuer) for `commonName`.
    static TestIdentity SelfSigned(const std::string& commonName);
    // The CA's revocation list naming `revoked`, in PEM.
    std::string CrlPem(const std::vector<const TestIdentity*>& revoked) const;

private:
    TestIdentity ca_;
    long nextSerial_ = 2;
};

}  // namespace vopa::transport::testing
