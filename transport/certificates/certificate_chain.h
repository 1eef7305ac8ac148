#pragma once

#include <openssl/types.h>

#include <string>
#include <vector>

#include "transport/certificates/certificate_holder.h"

// A server's certificate first, then the certificates it sent with it.
struct CertificateChain {
    std::vector<CertificateHolder> certificates;
    // Accept a chain whose revocation could not be checked (no list at hand);
    // a certificate a list names as revoked is refused all the same.
    bool ignoreRevocationFailures = false;
};

// Appends a duplicate of every certificate of `stack`, in order; a null stack adds nothing.
bool CopyCertificateChain(CertificateChain& chain, const STACK_OF(X509)* stack);

// Whether the chain leads to a root of the system's trust store (OpenSSL's
// default paths, which SSL_CERT_FILE and SSL_CERT_DIR override), is valid
// now, is fit for server authentication and, when `hostName` is not empty,
// names that host (a host name or an IP address literal). Revocation is
// checked against the lists in the trust store.
bool VerifyCertificateChain(const CertificateChain& chain, const std::string& hostName);

// For a TLS client whose own verification of a server failed at
// `certificate`: true when that certificate alone passes
// VerifyCertificateChain for `hostName`. Refuses an empty host name: the name
// is always checked.
bool VerifyPeerCertificateCallback(X509* certificate, const std::string& hostName);
