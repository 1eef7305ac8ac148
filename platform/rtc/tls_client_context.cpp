#include "platform/rtc/tls_client_context.h"

#include "platform/x509/stapled_ocsp.h"
#include "rtc_base/openssl_adapter.h"

namespace vopa::platform {

std::unique_ptr<rtc::OpenSSLSessionCache> MakeTlsClientContext() {
    // Without a session cache of its own, so that every handshake is a full one.
    SSL_CTX* context = rtc::OpenSSLAdapter::CreateContext(rtc::SSL_MODE_TLS, false);
    if (!context) return nullptr;
    RequestStapledOcsp(context);
    auto cache = std::make_unique<rtc::OpenSSLSessionCache>(rtc::SSL_MODE_TLS, context);
    // The cache holds a reference of its own.
    SSL_CTX_free(context);
    return cache;
}

}  // namespace vopa::platform
