#pragma once

#include "rtc_base/ssl_certificate.h"

namespace vopa::platform {

// Trusts a server certificate that chains to the system's store
// (/etc/ssl/certs, or what SSL_CERT_FILE and SSL_CERT_DIR name) and may
// authenticate a TLS server. libwebrtc's TLS adapter asks it only about a
// certificate its built-in roots did not accept; the adapter checks the host
// name itself afterwards, whatever this answers.
class SystemCertificateVerifier : public rtc::SSLCertificateVerifier {
public:
    bool Verify(const rtc::SSLCertificate& certificate) override;
};

}  // namespace vopa::platform
