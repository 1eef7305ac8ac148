/*
 * Drives one RFB connection's state machine over the bytes its owner feeds in. vnc_consume calls
 * vnc_consume_real repeatedly, and each call runs one handler chosen by the context's state.
 * Progress lives in the context, so a message may arrive in pieces across calls. Output goes
 * through the owner's callbacks, which must be set after vnc_context_init, because that resets the
 * pointer to null.
 */
#include "protocol/vnc/vnc_context.h"

#include <openssl/evp.h>

#include <memory>

#include "base/logging/log.h"
#include "protocol/vnc/vnc_colour_modes.h"
#include "protocol/vnc/vnc_connection.h"
#include "protocol/vnc/vnc_framebuffer_update.h"
#include "protocol/vnc/vnc_logs.h"
#include "protocol/vnc/vnc_security.h"

namespace vopa {

void VncCipherContextFree::operator()(evp_cipher_ctx_st* cipher) const { EVP_CIPHER_CTX_free(cipher); }

// The context must already be a constructed object, since its destructor runs first. Rebuilding it
// in place puts every field back to its default initialiser, so nothing set earlier survives.
void vnc_context_init(VncContext* context) {
    vnc_build_grey_palette();
    std::destroy_at(context);
    std::construct_at(context);
    context->cipher.reset(EVP_CIPHER_CTX_new());
}

// The record itself stays valid (emptied) for its own destructor.
void vnc_context_destroy(VncContext* context) {
    context->cipher.reset();
    context->requestQueue.clear();
    context->requestQueue.shrink_to_fit();
    // The decoders are rebuilt at once because the context's own destructor will destroy them
    // again later and needs a live object there.
    std::destroy_at(&context->decoders);
    std::construct_at(&context->decoders);
}

bool vnc_is_apple(const VncContext* context) {
    return context->serverMajorVersion == 3 && context->serverMinorVersion == 889;
}

int32_t vnc_send(VncContext* context, const void* bytes, size_t length) {
    return context->callbacks->Send(static_cast<const uint8_t*>(bytes), length);
}

int32_t vnc_consume(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed) {
    *consumed = 0;
    VOPA_LOG_TRACE(VncCoreLog(), "vnc_consume: started with: {}", length);
    // Steps repeat until one neither uses a byte nor moves the state, the update's subState or the
    // skip count. A step that uses no bytes but changes state still counts as progress, so the
    // next handler runs on the same input.
    for (;;) {
        const int32_t stateBefore = context->state;
        const int32_t updateBefore = context->update.subState;
        const uint64_t skipBefore = context->skipRemaining;
        size_t step = 0;
        const int32_t result = vnc_consume_real(context, bytes, length, &step);
        // On failure, consumed covers only the steps that succeeded before this one.
        if (result < 0) {
            VOPA_LOG_ERROR(VncCoreLog(), "vnc_consume_real failed");
            return result;
        }
        *consumed += step;
        if (step == 0 && context->state == stateBefore && context->update.subState == updateBefore &&
            context->skipRemaining == skipBefore) {
            VOPA_LOG_TRACE(VncCoreLog(), "vnc_consume: stopped making forward progress");
            return 1;
        }
        bytes += step;
        length -= step;
    }
}

namespace {

// Drops the rest of an over-long server message as it arrives.
int32_t SkipOverLongMessage(VncContext* context, size_t length, size_t* consumed) {
    // With 1000 bytes to skip and 300 present, 300 are taken and 700 remain for later calls.
    const uint64_t take = std::min<uint64_t>(length, context->skipRemaining);
    context->skipRemaining -= take;
    *consumed = static_cast<size_t>(take);
    return 1;
}

}  // namespace

int32_t vnc_consume_real(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed) {
    *consumed = 0;
    VOPA_LOG_TRACE(VncCoreLog(), "vnc_consume: start - data len: {}", length);
    // Skipping comes before the switch, otherwise the tail of a long message would be parsed as a
    // new one.
    if (context->skipRemaining > 0) return SkipOverLongMessage(context, length, consumed);
    int32_t result = 0;
    switch (context->state) {
    case kVncWaitVersion:
        result = vnc_handshake(context, bytes, length, consumed);
        if (result < 0) VOPA_LOG_ERROR(VncCoreLog(), "vnc_handshake failed");
        break;
    case kVncStartTls:
        context->callbacks->OnStartTls();
        // Nothing is consumed here, so bytes already received stay with the caller.
        return 1;
    case kVncWaitServerInit:
        result = vnc_server_init(context, bytes, length, consumed);
        break;
    case kVncConnected:
        result = vnc_process_server_message(context, bytes, length, consumed);
        break;
    case kVncInFramebufferUpdate:
        result = vnc_process_framebuffer_update(context, bytes, length, consumed);
        if (result < 0) VOPA_LOG_ERROR(VncCoreLog(), "vnc_process_framebuffer_update failed");
        break;
    case kVncUnknownSecurity:
    case kVncWaitSecurityTypes:
    case kVncWaitSecurityType33:
    case kVncSecurityNone:
    case kVncWaitChallenge:
    case kVncArdAuth:
    case kVncVencrypt:
    case kVncWaitSecurityResult:
    case kVncWaitFailureReason:
        result = vnc_security(context, bytes, length, consumed);
        if (result < 0) VOPA_LOG_ERROR(VncCoreLog(), "vnc_security failed");
        break;
    default:
        // kVncFailed has no case and lands here, so feeding a failed connection keeps returning an
        // error.
        return -1;
    }
    if (result < 0) return result;
    VOPA_LOG_TRACE(VncCoreLog(), "vnc_consume: consumed={}", *consumed);
    return 1;
}

}  // namespace vopa
