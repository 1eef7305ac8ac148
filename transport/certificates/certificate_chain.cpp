#include "transport/certificates/certificate_chain.h"

#include <arpa/inet.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

#include "base/logging/log.h"
#include "transport/certificates/net_cert_log.h"

namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* object) const { Free(object); }
};
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreContextPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;

void FreeStack(STACK_OF(X509) * stack) { sk_X509_free(stack); }
using StackPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), FreeStack>>;

bool IsIpLiteral(const std::string& host) {
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// One X509_verify_cert run; the OpenSSL verification error, 0 when the chain passed.
int RunVerification(X509_STORE* store, X509* leaf, STACK_OF(X509) * untrusted, const std::string& hostName,
                    bool checkRevocation) {
    const StoreContextPtr context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), store, leaf, untrusted) != 1) {
        return X509_V_ERR_OUT_OF_MEM;
    }
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    if (checkRevocation) X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    if (!hostName.empty()) {
        if (IsIpLiteral(hostName)) {
            X509_VERIFY_PARAM_set1_ip_asc(param, hostName.c_str());
        } else {
            X509_VERIFY_PARAM_set1_host(param, hostName.data(), hostName.size());
        }
    }
    if (X509_verify_cert(context.get()) == 1) return X509_V_OK;
    const int error = X509_STORE_CTX_get_error(context.get());
    return error == X509_V_OK ? X509_V_ERR_UNSPECIFIED : error;
}

}  // namespace

bool CopyCertificateChain(CertificateChain& chain, const STACK_OF(X509) * stack) {
    if (!stack) return true;
    for (int i = 0; i < sk_X509_num(stack); ++i) {
        X509* certificate = sk_X509_value(stack, i);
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
    const StorePtr store(X509_STORE_new());
    if (!store || X509_STORE_set_default_paths(store.get()) != 1) {
        VOPA_LOG_ERROR(log, "Could not open the system certificate store");
        return false;
    }
    const StackPtr untrusted(sk_X509_new_null());
    if (!untrusted) return false;
    for (size_t i = 1; i < chain.certificates.size(); ++i) {
        if (X509* certificate = chain.certificates[i].certificate()) sk_X509_push(untrusted.get(), certificate);
    }
    X509* leaf = chain.certificates.front().certificate();

    int error = RunVerification(store.get(), leaf, untrusted.get(), hostName, /*checkRevocation=*/true);
    if (error == X509_V_ERR_UNABLE_TO_GET_CRL && chain.ignoreRevocationFailures) {
        VOPA_LOG_INFO(log, "CRL check failed with {} - retrying while ignoring crl failure ", error);
        error = RunVerification(store.get(), leaf, untrusted.get(), hostName, /*checkRevocation=*/false);
    }
    if (error != X509_V_OK) {
        VOPA_LOG_ERROR(log, "Could not verify policy - error: {:X} ({})", error, X509_verify_cert_error_string(error));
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
    if (hostName.empty()) {
        VOPA_LOG_ERROR(NetCertLogComponent(), "No host name to verify the certificate against");
        return false;
    }
    return VerifyCertificateChain(chain, hostName);
}
