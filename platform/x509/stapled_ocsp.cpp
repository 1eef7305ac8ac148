/*
 * Hooks stapled OCSP into an OpenSSL client handshake: the SSL_CTX gets a status request and a
 * callback, and OpenSSL later runs that callback with the connection's SSL. The check then parses
 * the response, verifies it against a freshly opened system store, finds the leaf's issuer and
 * looks up the leaf's status by certificate id. A step that cannot finish lets the handshake go
 * on; a revoked status from a verified response stops it.
 */
#include "platform/x509/stapled_ocsp.h"

#include <openssl/ocsp.h>
#include <openssl/x509_vfy.h>

#include <memory>

#include "platform/x509/system_trust.h"

namespace vopa::platform {
namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* object) const { Free(object); }
};
using ResponsePtr = std::unique_ptr<OCSP_RESPONSE, Deleter<OCSP_RESPONSE, OCSP_RESPONSE_free>>;
using BasicResponsePtr = std::unique_ptr<OCSP_BASICRESP, Deleter<OCSP_BASICRESP, OCSP_BASICRESP_free>>;
using CertIdPtr = std::unique_ptr<OCSP_CERTID, Deleter<OCSP_CERTID, OCSP_CERTID_free>>;
using CertificatePtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using StoreContextPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;

// The certificate that issued `leaf`: among those the server sent, else in the store.
CertificatePtr FindIssuer(X509* leaf, STACK_OF(X509) * sent, X509_STORE* store) {
    // `sent` is null when the peer gave no chain. The stack keeps its own reference to a match, so
    // the returned pointer needs one more.
    for (int i = 0; sent && i < sk_X509_num(sent); ++i) {
        X509* candidate = sk_X509_value(sent, i);
        if (X509_check_issued(candidate, leaf) == X509_V_OK && X509_up_ref(candidate) == 1) return CertificatePtr(candidate);
    }
    const StoreContextPtr context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), store, leaf, sent) != 1) return nullptr;
    X509* issuer = nullptr;
    if (X509_STORE_CTX_get1_issuer(&issuer, context.get(), leaf) != 1) return nullptr;
    return CertificatePtr(issuer);
}

// OpenSSL reads 0 as an unacceptable response and ends the handshake; a positive value continues
// it.
int OnStapledStatus(SSL* ssl, void*) { return StapledOcspAllows(ssl) ? 1 : 0; }

}  // namespace

void RequestStapledOcsp(SSL_CTX* context) {
    SSL_CTX_set_tlsext_status_type(context, TLSEXT_STATUSTYPE_ocsp);
    SSL_CTX_set_tlsext_status_cb(context, &OnStapledStatus);
}

bool StapledOcspAllows(SSL* ssl) {
    const unsigned char* bytes = nullptr;
    const long length = SSL_get_tlsext_status_ocsp_resp(ssl, &bytes);
    X509* leaf = SSL_get0_peer_certificate(ssl);
    if (length <= 0 || !bytes || !leaf) return true;
    // d2i advances `bytes` past what it parsed; the buffer itself still belongs to `ssl`.
    const ResponsePtr response(d2i_OCSP_RESPONSE(nullptr, &bytes, length));
    if (!response || OCSP_response_status(response.get()) != OCSP_RESPONSE_STATUS_SUCCESSFUL) return true;
    const BasicResponsePtr basic(OCSP_response_get1_basic(response.get()));
    const X509StorePtr store = OpenSystemTrustStore();
    if (!basic || !store) return true;
    STACK_OF(X509)* sent = SSL_get_peer_cert_chain(ssl);
    // Only a response that the trust store vouches for may refuse.
    if (OCSP_basic_verify(basic.get(), sent, store.get(), 0) != 1) return true;
    const CertificatePtr issuer = FindIssuer(leaf, sent, store.get());
    if (!issuer) return true;
    // A null digest selects SHA-1 for the id, which is built from the issuer's name and key and
    // the leaf's serial number.
    const CertIdPtr id(OCSP_cert_to_id(nullptr, leaf, issuer.get()));
    int status = V_OCSP_CERTSTATUS_UNKNOWN;
    int reason = 0;
    if (!id || OCSP_resp_find_status(basic.get(), id.get(), &status, &reason, nullptr, nullptr, nullptr) != 1) {
        return true;
    }
    // Both "good" and "unknown" pass.
    return status != V_OCSP_CERTSTATUS_REVOKED;
}

}  // namespace vopa::platform
