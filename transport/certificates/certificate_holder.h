#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <memory>
#include <string>

// An owned OpenSSL certificate with its DER encoding, made on first need and kept.
class CertificateHolder {
public:
    CertificateHolder() = default;
    // Takes ownership of `certificate` (may be null).
    explicit CertificateHolder(X509* certificate);
    CertificateHolder(CertificateHolder&&) noexcept = default;
    CertificateHolder& operator=(CertificateHolder&&) noexcept = default;

    X509* certificate() const { return certificate_.get(); }
    // Replaces the certificate (taking ownership) and forgets the encoding.
    void Reset(X509* certificate);
    void FreeCertificate() { Reset(nullptr); }
    bool empty() const { return !certificate_; }

    // The DER bytes, encoded on the first call; empty when there is no encoding.
    const std::string& Der();

private:
    struct X509Free {
        void operator()(X509* certificate) const;
    };
    std::unique_ptr<X509, X509Free> certificate_;
    std::string der_;
};

// Copies the holder's DER encoding into `der`; false (and `der` untouched)
// when the holder has no certificate or the encoder gave nothing.
bool CertificateToDer(CertificateHolder& holder, std::string* der);
