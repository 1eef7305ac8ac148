/*
 * Decides whether a server's certificate is accepted, using OpenSSL and the system trust store.
 * The peer callback wraps one certificate in a chain and passes it to the same verification that
 * longer chains use. That verification runs with revocation checking first and, if no revocation
 * list was found and the chain allows it, once more without.
 */
#include "transport/certificates/certificate_chain.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

#include "base/logging/log.h"
#include "platform/x509/system_trust.h"
#include "transport/certificates/net_cert_log.h"

namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* object) const { Free(object); }
};

// sk_X509_free releases the stack but not its certificates, which stay owned by the chain's
// holders.
void FreeStack(STACK_OF(X509) * stack) { sk_X509_free(stack); }
using StackPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), FreeStack>>;

}  // namespace

bool CopyCertificateChain(CertificateChain& chain, const STACK_OF(X509) * stack) {
    if (!stack) return true;
    for (int i = 0; i < sk_X509_num(stack); ++i) {
        X509* certificate = sk_X509_value(stack, i);
        // The holder frees its certificate, so it needs a reference of its own beside the one the
        // stack's owner keeps.
        X509_up_ref(certificate);
        chain.certificates.emplace_back(certificate);
    }
    return true;
}

bool VerifyCertificateChain(const CertificateChain& chain, const std::string& hostName) {
    const auto& log = NetCertLogComponent();
    if (chain.certificates.empty() || chain.certificates.front().empty()) {
        VOPA_LOG_ERROR(log, "No certificate to verify");
        return false;
    }
    const vopa::platform::X509StorePtr store = vopa::platform::OpenSystemTrustStore();
    if (!store) {
        VOPA_LOG_ERROR(log, "Could not open the system certificate store");
        return false;
    }
    const StackPtr untrusted(sk_X509_new_null());
    if (!untrusted) return false;
    // The leaf at index 0 is passed separately; the rest only help to build a path and do not
    // count as roots.
    for (size_t i = 1; i < chain.certificates.size(); ++i) {
        if (X509* certificate = chain.certificates[i].certificate()) sk_X509_push(untrusted.get(), certificate);
    }
    X509* leaf = chain.certificates.front().certificate();

    int error = vopa::platform::VerifyServerCertificate(store.get(), leaf, untrusted.get(), hostName, /*checkRevocation=*/true);
    // Error 3, no list found, is the one result that leads to a retry; a revoked certificate gives
    // 23 and stays refused.
    if (error == X509_V_ERR_UNABLE_TO_GET_CRL && chain.ignoreRevocationFailures) {
        VOPA_LOG_INFO(log, "CRL check failed with {} - retrying while ignoring crl failure ", error);
        error = vopa::platform::VerifyServerCertificate(store.get(), leaf, untrusted.get(), hostName, /*checkRevocation=*/false);
    }
    if (error != X509_V_OK) {
        VOPA_LOG_ERROR(log, "Could not verify policy - error: {:X}", error);
        return false;
    }
    return true;
}

bool VerifyPeerCertificateCallback(X509* certificate, const std::string& hostName) {
    if (!certificate || X509_up_ref(certificate) != 1) {
        VOPA_LOG_ERROR(NetCertLogComponent(), "Could not copy cert");
        return false;
    }
    CertificateChain chain;
    chain.ignoreRevocationFailures = true;
    chain.certificates.emplace_back(certificate);
    // VerifyCertificateChain does not compare names when the host is empty, so the empty name has
    // to be refused here.
    if (hostName.empty()) {
        VOPA_LOG_ERROR(NetCertLogComponent(), "No host name to verify the certificate against");
        return false;
    }
    return VerifyCertificateChain(chain, hostName);
}
