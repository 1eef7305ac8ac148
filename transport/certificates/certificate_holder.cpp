/*
 * Keeps a certificate and its DER bytes together. The first successful encoding is stored, and
 * replacing the certificate drops it.
 */
#include "transport/certificates/certificate_holder.h"

#include <openssl/x509.h>

void CertificateHolder::X509Free::operator()(X509* certificate) const { X509_free(certificate); }

CertificateHolder::CertificateHolder(X509* certificate) : certificate_(certificate) {}

void CertificateHolder::Reset(X509* certificate) {
    certificate_.reset(certificate);
    // Otherwise Der() would go on returning the previous certificate's bytes.
    der_.clear();
}

const std::string& CertificateHolder::Der() {
    if (der_.empty() && certificate_) {
        const int length = i2d_X509(certificate_.get(), nullptr);
        if (length > 0) {
            std::string der(static_cast<size_t>(length), '\0');
            // i2d_X509 moves the pointer it is given past the written bytes, so it gets a separate
            // one.
            auto* out = reinterpret_cast<unsigned char*>(der.data());
            if (i2d_X509(certificate_.get(), &out) == length) der_ = std::move(der);
        }
    }
    return der_;
}

bool CertificateToDer(CertificateHolder& holder, std::string* der) {
    const std::string& encoded = holder.Der();
    if (encoded.empty()) return false;
    *der = encoded;
    return true;
}
