/*
 * Opens OpenSSL's default trust store and runs one chain verification of a server certificate
 * against a store the caller passes in. The verification sets purpose, revocation flags and
 * expected name on a temporary context before X509_verify_cert runs, since that call reads them.
 */
#include "platform/x509/system_trust.h"

#include <arpa/inet.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace vopa::platform {
namespace {

struct StoreContextFree {
    void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};

bool IsIpLiteral(const std::string& host) {
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

}  // namespace

X509StorePtr OpenSystemTrustStore() {
    X509StorePtr store(X509_STORE_new());
    if (!store || X509_STORE_set_default_paths(store.get()) != 1) return nullptr;
    return store;
}

int VerifyServerCertificate(X509_STORE* store, X509* leaf, STACK_OF(X509) * untrusted, const std::string& hostName,
                            bool checkRevocation) {
    const std::unique_ptr<X509_STORE_CTX, StoreContextFree> context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), store, leaf, untrusted) != 1) return X509_V_ERR_OUT_OF_MEM;
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    // CRL_CHECK alone covers just the leaf; CRL_CHECK_ALL extends it to the rest of the chain.
    if (checkRevocation) X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    if (!hostName.empty()) {
        // Certificates list addresses and DNS names as different kinds of entry, so each needs its
        // own matcher.
        if (IsIpLiteral(hostName)) {
            X509_VERIFY_PARAM_set1_ip_asc(param, hostName.c_str());
        } else {
            X509_VERIFY_PARAM_set1_host(param, hostName.data(), hostName.size());
        }
    }
    if (X509_verify_cert(context.get()) == 1) return X509_V_OK;
    const int error = X509_STORE_CTX_get_error(context.get());
    // Keeps a failed verification from being returned as X509_V_OK when the context recorded no
    // error.
    return error == X509_V_OK ? X509_V_ERR_UNSPECIFIED : error;
}

}  // namespace vopa::platform
