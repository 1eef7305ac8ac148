#pragma once

#include <string>

#include "transport/certificates/certificate_holder.h"

// A self-signed X.509 v3 certificate for "C=US, CN=<commonName>" (serial 0,
// valid 10000 days from now, RSA 2048 with exponent 65537, SHA-256, no
// extensions) and its private key as DER (PKCS #1). False, with both outputs
// untouched, on any failure.
bool GenerateSelfSignedCertificate(const std::string& commonName, CertificateHolder* certificate,
                                   std::string* privateKey);
