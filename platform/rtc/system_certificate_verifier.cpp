/*
 * Encodes the given certificate as DER, parses that into an OpenSSL X509 and checks it against the
 * system trust store. A certificate that does not parse, a store that does not open or a result
 * other than X509_V_OK means refusal.
 */
#include "platform/rtc/system_certificate_verifier.h"

#include <openssl/x509.h>

#include <memory>

#include "platform/x509/system_trust.h"
#include "rtc_base/buffer.h"

namespace vopa::platform {
namespace {

struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

}  // namespace

bool SystemCertificateVerifier::Verify(const rtc::SSLCertificate& certificate) {
    rtc::Buffer der;
    certificate.ToDER(&der);
    const unsigned char* cursor = der.data();
    const std::unique_ptr<X509, X509Free> x509(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    if (!x509) return false;
    const X509StorePtr store = OpenSystemTrustStore();
    // The adapter checks the host name itself.
    return store && VerifyServerCertificate(store.get(), x509.get(), nullptr, "", false) == X509_V_OK;
}

}  // namespace vopa::platform
