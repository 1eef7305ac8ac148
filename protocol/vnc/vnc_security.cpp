/*
 * Takes an RFB client from the server's first security offer to the ClientInit message.
 * vnc_security runs one step per call, picked by context->state; a step returns 1 when done, 0
 * when it lacks bytes and a negative value on failure, with the bytes used in *consumed. Steps
 * hand over to each other by changing the state, so the caller must call again after a 1 even with
 * no bytes left. At kVncStartTls the work pauses until vnc_security_tls_established sets the next
 * state. Credentials have to be stored before an authentication step reads them.
 */
#include "protocol/vnc/vnc_security.h"

#include <algorithm>
#include <cstring>

#include "base/logging/log.h"
#include "protocol/vnc/vnc_client_messages.h"
#include "protocol/vnc/vnc_des.h"
#include "protocol/vnc/vnc_logs.h"
#include "protocol/vnc/vnc_wire.h"

namespace vopa {

using vnc_wire::PutU32;
using vnc_wire::ReadU32;

namespace {

// Encrypted types first, as a viewer should; then those without TLS.
constexpr int32_t kPreferenceOrder[] = {kVncSecVencrypt, kVncSecTls, kVncSecNone, kVncSecArd, kVncSecVncAuth};

// Maps the chosen type to the step after the selection byte. Plain TLS goes directly to
// kVncStartTls, while VeNCrypt first has to agree on a subtype. The default is reached by a
// preferred type that the switch does not know, such as 16; the next step then fails.
int32_t NextStateFor(int32_t type) {
    switch (type) {
    case kVncSecNone: return kVncSecurityNone;
    case kVncSecVncAuth: return kVncWaitChallenge;
    case kVncSecTls: return kVncStartTls;
    case kVncSecVencrypt: return kVncVencrypt;
    case kVncSecArd: return kVncArdAuth;
    default: return kVncUnknownSecurity;
    }
}

int32_t SendClientInit(VncContext* context) {
    const int32_t result = vnc_send_client_init(context);
    if (result < 0) VOPA_LOG_ERROR(VncCoreLog(), "vnc_init_phase_client failed");
    return result;
}

// Decides which error code a rejected login gets. ARD and the two Plain subtypes count as logins
// with a user name, so subtype 259 gives kVncErrorCredentialsRejected and 258 gives
// kVncErrorAuthFailed.
bool UsedUserName(const VncContext* context) {
    if (context->securityType == kVncSecArd) return true;
    return context->securityType == kVncSecVencrypt &&
           (context->vencrypt.selectedSubtype == kVncTlsPlain || context->vencrypt.selectedSubtype == kVncX509Plain);
}

int32_t ReadSecurityTypes(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed) {
    if (VncWaitingFor(1, length)) return 0;
    const size_t count = bytes[0];
    if (count == 0) {
        VOPA_LOG_INFO(VncCoreLog(), "Vnc security types is 0");
        *consumed = 1;
        context->state = kVncWaitFailureReason;
        return 1;
    }
    // Nothing is consumed until the whole list is there, so the count is read again on the next
    // call. The bytes 2, 1, 19 need all three; with two present this returns 0.
    if (VncWaitingFor(1 + count, length)) return 0;
    *consumed = 1 + count;
    VOPA_LOG_DEBUG(VncCoreLog(), "Vnc got {} security types:", count);
    for (size_t i = 0; i < count; ++i) VOPA_LOG_DEBUG(VncCoreLog(), "  {}", bytes[1 + i]);
    if (vnc_security_select_type(context, bytes + 1, count) < 0) {
        VOPA_LOG_ERROR(VncCoreLog(), "vnc_security_select_type failed");
        return -1;
    }
    return 1;
}

// RFB 3.3: the server chose the type.
int32_t ReadServerChosenType(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed) {
    if (VncWaitingFor(4, length)) return 0;
    *consumed = 4;
    const uint32_t type = ReadU32(bytes);
    VOPA_LOG_INFO(VncCoreLog(), "Vnc Security security type = {}", type);
    // No selection byte is sent here, and context->securityType is left as it was. A type of 0 is
    // a refusal with a reason behind it.
    switch (type) {
    case 0: context->state = kVncWaitFailureReason; return 1;
    case kVncSecNone: context->state = kVncSecurityNone; return 1;
    case kVncSecVncAuth: context->state = kVncWaitChallenge; return 1;
    default: VOPA_LOG_INFO(VncCoreLog(), "Unkown security type passed in 3.3!"); return -1;
    }
}

int32_t ReadSecurityResult(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed) {
    if (VncWaitingFor(4, length)) return 0;
    *consumed = 4;
    const uint32_t result = ReadU32(bytes);
    if (result == 0) {
        VOPA_LOG_INFO(VncCoreLog(), "Security result: ok");
        return SendClientInit(context);
    }
    if (result == 1) {
        VOPA_LOG_INFO(VncCoreLog(), "Security result: failed!");
        // RFB 3.8 sends a reason behind it; the failure is reported without it.
        context->callbacks->OnError(UsedUserName(context) ? kVncErrorCredentialsRejected : kVncErrorAuthFailed);
        return -1;
    }
    VOPA_LOG_ERROR(VncCoreLog(), "Protocol problem: security result {}", result);
    context->callbacks->OnError(kVncErrorAuthFailed);
    return -1;
}

// The failure reason as it arrives: 511 bytes kept, the rest skipped; the
// failure is reported by the step after its last byte.
int32_t ReadFailureReason(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed) {
    VncBoundedText& read = context->failureReasonRead;
    // Runs in three stages kept in failureReasonRead: read the length, take the text as it comes,
    // then report. A length of 0 goes from the first stage to the third and reports an empty text.
    if (!read.reading) {
        if (VncWaitingFor(4, length)) return 0;
        const uint32_t reasonLength = ReadU32(bytes);
        read = {true, reasonLength, reasonLength};
        std::memset(context->errorText, 0, sizeof context->errorText);
        *consumed = 4;
        return 1;
    }
    if (read.remaining > 0) {
        const size_t take = std::min<size_t>(length, read.remaining);
        // The offset into the whole reason, counting skipped bytes too. With 600 bytes arriving as
        // 500 and 100, the second call has at = 500 and copies only 11. From 511 on the check
        // skips the copy, which also keeps the subtraction from wrapping.
        const size_t at = read.total - read.remaining;
        if (at < kVncMaxErrorText) std::memcpy(context->errorText + at, bytes, std::min(take, kVncMaxErrorText - at));
        read.remaining -= static_cast<uint32_t>(take);
        *consumed = take;
        // Returns 1 even after the last byte, so that the next call, perhaps with length 0,
        // reaches the report.
        if (take > 0) return 1;
        VOPA_LOG_TRACE(VncCoreLog(), "Waiting for {} bytes", read.remaining);
        return 0;
    }
    context->callbacks->OnError(kVncErrorServerReason);
    VOPA_LOG_ERROR(VncCoreLog(), "Vnc Security failure: {}", context->errorText);
    return -1;
}

}  // namespace

bool vnc_set_credentials(VncContext* context, std::string_view userName, std::string_view password) {
    if (userName.size() > kVncMaxCredential || password.size() > kVncMaxCredential) {
        VOPA_LOG_ERROR(VncCoreLog(), "User name or password longer than {} bytes", kVncMaxCredential);
        return false;
    }
    // Zeroing the whole buffers removes the tail of a longer earlier value and ends the new one
    // for strlen, by which the authentication steps find the length. A zero byte inside a
    // credential would cut it short there.
    std::memset(context->userName, 0, sizeof context->userName);
    std::memset(context->password, 0, sizeof context->password);
    std::memcpy(context->userName, userName.data(), userName.size());
    std::memcpy(context->password, password.data(), password.size());
    return true;
}

int32_t vnc_security(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed) {
    *consumed = 0;
    const auto& log = VncCoreLog();
    int32_t result = 0;
    switch (context->state) {
    case kVncWaitSecurityTypes:
        return ReadSecurityTypes(context, bytes, length, consumed);
    case kVncWaitSecurityType33:
        return ReadServerChosenType(context, bytes, length, consumed);
    case kVncSecurityNone:
        // This step takes no bytes. From minor version 8 the server sends a result even for None;
        // before that ClientInit follows at once.
        if (context->clientMinorVersion >= 8) {
            context->state = kVncWaitSecurityResult;
            return 1;
        }
        return SendClientInit(context);
    case kVncWaitChallenge:
        if (VncWaitingFor(16, length)) return 0;
        *consumed = 16;
        result = vnc_security_vnc_auth(context, bytes);
        if (result < 0) VOPA_LOG_ERROR(log, "vnc_security_vnc_auth failed");
        return result;
    case kVncArdAuth:
        result = vnc_security_ard_auth(context, bytes, length, consumed);
        if (result < 0) VOPA_LOG_ERROR(log, "vnc_security_ard_auth failed");
        return result;
    case kVncVencrypt:
        result = vnc_security_vencrypt(context, bytes, length, consumed);
        if (result < 0) VOPA_LOG_ERROR(log, "vnc_security_vencrypt failed");
        return result;
    case kVncWaitSecurityResult:
        return ReadSecurityResult(context, bytes, length, consumed);
    case kVncWaitFailureReason:
        return ReadFailureReason(context, bytes, length, consumed);
    default:
        return -1;
    }
}

int32_t vnc_security_select_type(VncContext* context, const uint8_t* offered, size_t count) {
    const auto isOffered = [&](int32_t type) {
        return std::find(offered, offered + count, static_cast<uint8_t>(type)) != offered + count;
    };
    int32_t chosen = 0;
    // Narrowed to one byte, the size of a type on the wire: 0x101 becomes 1. Without this
    // isOffered would still match, as it narrows too, but 0x101 would end up in securityType.
    const int32_t preferred = static_cast<uint8_t>(context->preferredSecurityType);
    if (preferred != 0 && isOffered(preferred)) chosen = preferred;
    // Zero stands for nothing chosen yet, so the first hit stays. Offered 1, 18 and 2 without a
    // preference, the loop passes 19, takes 18 and ignores the later matches.
    for (int32_t type : kPreferenceOrder) {
        if (chosen == 0 && isOffered(type)) chosen = type;
    }
    if (chosen == 0) {
        VOPA_LOG_ERROR(VncCoreLog(), "No security type in common with the server");
        context->callbacks->OnError(kVncErrorNoCommonType);
        return -1;
    }
    VOPA_LOG_INFO(VncCoreLog(), "Selection security type: {}", chosen);
    const uint8_t selection = static_cast<uint8_t>(chosen);
    if (vnc_send(context, &selection, 1) < 0) {
        VOPA_LOG_ERROR(VncCoreLog(), "vnc_send failed");
        return -1;
    }
    context->securityType = chosen;
    context->state = NextStateFor(chosen);
    if (context->state == kVncUnknownSecurity) VOPA_LOG_INFO(VncCoreLog(), "Unknown security type: {}", chosen);
    return 0;
}

int32_t vnc_security_vnc_auth(VncContext* context, const uint8_t challenge[16]) {
    VOPA_LOG_INFO(VncCoreLog(), "Security Vnc auth: sending response to challenge");
    uint8_t key[8] = {};
    // DES takes eight key bytes: a longer password is cut, and a shorter one is padded with the
    // zeros from the initialiser.
    std::memcpy(key, context->password, std::min<size_t>(8, std::strlen(context->password)));
    const VncDesKeySchedule schedule = vnc_des_key_setup(key);
    uint8_t response[16];
    // The challenge is two 8-byte DES blocks, encrypted one by one with the same key; half 1
    // covers bytes 8 to 15.
    for (int half = 0; half < 2; ++half) {
        uint32_t block[2] = {ReadU32(challenge + 8 * half), ReadU32(challenge + 8 * half + 4)};
        vnc_des_encrypt(schedule, block);
        PutU32(response + 8 * half, block[0]);
        PutU32(response + 8 * half + 4, block[1]);
    }
    const int32_t result = vnc_send(context, response, sizeof response);
    if (result < 0) {
        VOPA_LOG_ERROR(VncCoreLog(), "vnc_send failed");
        return result;
    }
    context->state = kVncWaitSecurityResult;
    return 1;
}

int32_t vnc_security_plain_auth(VncContext* context) {
    VOPA_LOG_DEBUG(VncCoreLog(), "Starting plain auth");
    const uint32_t userLength = static_cast<uint32_t>(std::strlen(context->userName));
    const uint32_t passwordLength = static_cast<uint32_t>(std::strlen(context->password));
    uint8_t lengths[8];
    PutU32(lengths, userLength);
    PutU32(lengths + 4, passwordLength);
    // Both lengths go out before both texts, and the texts carry no terminator: ann and pw give 3,
    // 2, annpw. This must run after TLS is up, because nothing here encrypts the password.
    if (vnc_send(context, lengths, 4) < 0 || vnc_send(context, lengths + 4, 4) < 0 ||
        vnc_send(context, context->userName, userLength) < 0 ||
        vnc_send(context, context->password, passwordLength) < 0) {
        VOPA_LOG_ERROR(VncCoreLog(), "send failed");
        return -1;
    }
    context->state = kVncWaitSecurityResult;
    return 1;
}

int32_t vnc_security_tls_established(VncContext* context) {
    // For this type the client now waits for a new list inside the tunnel, and the next selection
    // overwrites securityType.
    if (context->securityType == kVncSecTls) {
        context->state = kVncWaitSecurityTypes;
        return 1;
    }
    if (context->securityType != kVncSecVencrypt) {
        VOPA_LOG_ERROR(VncCoreLog(), "Unknown security type after tls start: {}", context->securityType);
        return -1;
    }
    // The None and Vnc subtypes only set a state for vnc_security to carry on from; the Plain ones
    // send at once, as there the client speaks first.
    switch (context->vencrypt.selectedSubtype) {
    case kVncTlsNone:
    case kVncX509None: context->state = kVncSecurityNone; return 1;
    case kVncTlsVnc:
    case kVncX509Vnc: context->state = kVncWaitChallenge; return 1;
    case kVncTlsPlain:
    case kVncX509Plain: return vnc_security_plain_auth(context);
    default:
        VOPA_LOG_ERROR(VncCoreLog(), "Unknown vencrypt security after tls start: {}",
                       context->vencrypt.selectedSubtype);
        return -1;
    }
}

bool vnc_security_tls_verifies_server(const VncContext* context) {
    const uint32_t subtype = context->vencrypt.selectedSubtype;
    return context->securityType == kVncSecVencrypt &&
           (subtype == kVncX509None || subtype == kVncX509Vnc || subtype == kVncX509Plain);
}

}  // namespace vopa
