#pragma once

#include <memory>

#include "rtc_base/openssl_session_cache.h"

namespace vopa::platform {

// A client context for libwebrtc's TLS adapter (handed to it as its session
// cache) whose handshakes ask for the server's stapled OCSP response and
// fail on one that calls the certificate revoked. Null when OpenSSL cannot
// make one.
std::unique_ptr<rtc::OpenSSLSessionCache> MakeTlsClientContext();

}  // namespace vopa::platform
