#pragma once

#include <openssl/ssl.h>

namespace vopa::platform {

// Makes every TLS client handshake of `context` ask the server for its
// stapled OCSP response, and fail when that response, signed by a responder
// that the system's trust store vouches for, calls the server's certificate
// revoked. No response, or one that cannot be read or verified, changes
// nothing: nothing is fetched from the responder.
void RequestStapledOcsp(SSL_CTX* context);

// The check itself, for the handshake of `ssl` once its server has sent its
// certificates: false when the stapled response calls the certificate revoked.
bool StapledOcspAllows(SSL* ssl);

}  // namespace vopa::platform
