#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/vnc/vnc_context.h"

namespace vopa {

// Security types and VeNCrypt subtypes this client speaks.
enum VncSecurityType : int32_t {
    kVncSecNone = 1,
    kVncSecVncAuth = 2,
    kVncSecTls = 18,
    kVncSecVencrypt = 19,
    kVncSecArd = 30,
};
enum VncVencryptSubtype : uint32_t {
    kVncTlsNone = 257,
    kVncTlsVnc = 258,
    kVncTlsPlain = 259,
    kVncX509None = 260,
    kVncX509Vnc = 261,
    kVncX509Plain = 262,
};

// Error codes of the security negotiation, given to OnError.
enum VncSecurityError : int32_t {
    kVncErrorAuthFailed = 1,
    kVncErrorCredentialsRejected = 2,  // after authentication with a user name
    kVncErrorServerReason = 3,
    kVncErrorNoCommonType = 4,
};

inline constexpr size_t kVncMaxCredential = 62;

// Stores the user name and password for the connection; false, with nothing
// stored, when either is longer than 62 bytes.
bool vnc_set_credentials(VncContext* context, std::string_view userName, std::string_view password);

// The security phase, for connection states 1 to 8, 10 and 11.
int32_t vnc_security(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed);
int32_t vnc_security_select_type(VncContext* context, const uint8_t* offered, size_t count);
int32_t vnc_security_vnc_auth(VncContext* context, const uint8_t challenge[16]);
int32_t vnc_security_ard_auth(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed);
int32_t vnc_security_vencrypt(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed);
int32_t vnc_security_plain_auth(VncContext* context);
// Goes on with the negotiation once the owner's TLS is up (state 9).
int32_t vnc_security_tls_established(VncContext* context);

// True when the selected security runs TLS with the server's certificate
// checked (the VeNCrypt X509 subtypes); the others run anonymous TLS.
bool vnc_security_tls_verifies_server(const VncContext* context);

}  // namespace vopa
