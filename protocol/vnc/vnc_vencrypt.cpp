/*
 * Negotiates the client's side of VeNCrypt: versions, the server's subtype list, our choice and
 * its acknowledgement. vnc_security_vencrypt calls Step repeatedly, and each step handles one
 * server message and records its place in context->vencrypt.subState. The exchange can therefore
 * stop at an incomplete message and resume when more bytes arrive. Success moves context->state to
 * kVncStartTls.
 */
#include <algorithm>

#include "base/logging/log.h"
#include "protocol/vnc/vnc_logs.h"
#include "protocol/vnc/vnc_security.h"
#include "protocol/vnc/vnc_wire.h"

namespace vopa {
namespace {

// Stored in state.subState between calls. kDone has no case in Step, so stepping again after the
// end fails.
enum VencryptStep : int32_t {
    kWaitVersion = 0,
    kWaitVersionAck = 1234,
    kWaitSubtypeCount = 1240,
    kWaitSubtypes = 1250,
    kWaitSubtypeAck = 1288,
    kDone = -1,
};

// Certificate-checked TLS first; of the anonymous ones, no authentication,
// then plain credentials, then VNC authentication.
constexpr uint32_t kSubtypePreference[] = {kVncX509None, kVncX509Plain, kVncX509Vnc,
                                           kVncTlsNone,  kVncTlsPlain,  kVncTlsVnc};

int32_t SendLogged(VncContext* context, const uint8_t* bytes, size_t length) {
    if (vnc_send(context, bytes, length) >= 0) return 1;
    VOPA_LOG_ERROR(VncCoreLog(), "send failed");
    return -1;
}

// One step of the negotiation: -1 failed, 0 waiting, 1 moved on.
int32_t Step(VncContext* context, const uint8_t* bytes, size_t length, size_t* used) {
    VncVencryptState& state = context->vencrypt;
    switch (state.subState) {
    case kWaitVersion: {
        // Here and in the later steps, waiting returns before *used is set, so the caller must
        // present the same bytes again with more behind them.
        if (VncWaitingFor(2, length)) return 0;
        *used = 2;
        state.serverMajor = bytes[0];
        state.serverMinor = bytes[1];
        VOPA_LOG_DEBUG(VncCoreLog(), "Received VeNCrypt version: {}.{}", state.serverMajor, state.serverMinor);
        // The answer is 0.2 whatever the server announced; its version is only stored and logged.
        const uint8_t version[2] = {0, 2};
        if (SendLogged(context, version, 2) < 0) return -1;
        state.subState = kWaitVersionAck;
        return 1;
    }
    case kWaitVersionAck:
        if (VncWaitingFor(1, length)) return 0;
        *used = 1;
        // Zero accepts the version, whereas the subtype acknowledgement below accepts with 1.
        if (bytes[0] != 0) {
            VOPA_LOG_ERROR(VncCoreLog(), "vencrypt ack not received");
            return -1;
        }
        state.subState = kWaitSubtypeCount;
        return 1;
    case kWaitSubtypeCount:
        if (VncWaitingFor(1, length)) return 0;
        *used = 1;
        // Bounds the loop that fills state.subtypes in the next step.
        if (bytes[0] > kVncMaxVencryptSubtypes) {
            VOPA_LOG_ERROR(VncCoreLog(), "too many subtypes");
            return -1;
        }
        state.subtypeCount = bytes[0];
        state.subState = kWaitSubtypes;
        return 1;
    case kWaitSubtypes: {
        if (VncWaitingFor(4 * size_t{state.subtypeCount}, length)) return 0;
        *used = 4 * size_t{state.subtypeCount};
        for (uint32_t i = 0; i < state.subtypeCount; ++i) {
            state.subtypes[i] = vnc_wire::ReadU32(bytes + 4 * i);
            VOPA_LOG_DEBUG(VncCoreLog(), "Got VeNCrypt subtype: {}", state.subtypes[i]);
        }
        const uint32_t* offered = state.subtypes;
        const uint32_t* offeredEnd = state.subtypes + state.subtypeCount;
        // Our list is the outer one, so our order decides and not the server's: an offer of
        // kVncTlsNone, kVncX509Plain selects kVncX509Plain.
        const uint32_t* chosen = std::find_first_of(std::begin(kSubtypePreference), std::end(kSubtypePreference),
                                                    offered, offeredEnd);
        if (chosen == std::end(kSubtypePreference)) {
            VOPA_LOG_ERROR(VncCoreLog(), "No supported vencrypt types");
            return -1;
        }
        state.selectedSubtype = *chosen;
        VOPA_LOG_INFO(VncCoreLog(), "Selected VenCrypt type: {}", *chosen);
        uint8_t selection[4];
        vnc_wire::PutU32(selection, *chosen);
        if (SendLogged(context, selection, 4) < 0) return -1;
        state.subState = kWaitSubtypeAck;
        return 1;
    }
    case kWaitSubtypeAck:
        if (VncWaitingFor(1, length)) return 0;
        *used = 1;
        if (bytes[0] != 1) {
            VOPA_LOG_ERROR(VncCoreLog(), "vencrypt post subtype ack failed");
            return -1;
        }
        state.subState = kDone;
        // Leaving kVncVencrypt ends the caller's loop, so bytes after this acknowledgement stay
        // unconsumed.
        context->state = kVncStartTls;
        return 1;
    default:
        return -1;
    }
}

}  // namespace

int32_t vnc_security_vencrypt(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed) {
    *consumed = 0;
    while (context->state == kVncVencrypt) {
        size_t used = 0;
        const int32_t result = Step(context, bytes + *consumed, length - *consumed, &used);
        // On 0 or -1, *consumed still counts the steps completed in this call, but nothing of the
        // unfinished one.
        if (result <= 0) return result;
        *consumed += used;
    }
    return 1;
}

}  // namespace vopa
