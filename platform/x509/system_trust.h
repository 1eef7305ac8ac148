#pragma once

#include <openssl/x509.h>

#include <memory>
#include <string>

namespace vopa::platform {

struct X509StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using X509StorePtr = std::unique_ptr<X509_STORE, X509StoreFree>;

// The system's trust store: OpenSSL's default paths, which SSL_CERT_FILE and
// SSL_CERT_DIR override. Null when it cannot be opened.
X509StorePtr OpenSystemTrustStore();

// One check that `leaf`, with the `untrusted` certificates it came with (may
// be null), leads to a root of `store`, is valid now, may authenticate a TLS
// server and, when `hostName` is not empty, names that host (a host name or
// an IP address literal). With `checkRevocation` every certificate is checked
// against the revocation lists in the store. Returns X509_V_OK or OpenSSL's
// verification error.
int VerifyServerCertificate(X509_STORE* store, X509* leaf, STACK_OF(X509) * untrusted, const std::string& hostName,
                            bool checkRevocation);

}  // namespace vopa::platform
