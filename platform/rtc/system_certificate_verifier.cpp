#include "platform/rtc/system_certificate_verifier.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

#include "rtc_base/buffer.h"

namespace vopa::platform {
namespace {

struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct StoreContextFree {
    void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};

}  // namespace

bool SystemCertificateVerifier::Verify(const rtc::SSLCertificate& certificate) {
    rtc::Buffer der;
    certificate.ToDER(&der);
    const unsigned char* cursor = der.data();
    const std::unique_ptr<X509, X509Free> x509(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    if (!x509) return false;
    const std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    if (!store || X509_STORE_set_default_paths(store.get()) != 1) return false;
    const std::unique_ptr<X509_STORE_CTX, StoreContextFree> context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), x509.get(), nullptr) != 1) return false;
    if (X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER) != 1) return false;
    return X509_verify_cert(context.get()) == 1;
}

}  // namespace vopa::platform
