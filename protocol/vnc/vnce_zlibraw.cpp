/*
 * Decodes raw pixels that arrive inside a zlib stream: the input is inflated into the context's
 * scratch buffer, the raw decoder reads pixels from there, and the stream's saved state carries
 * the work over several calls.
 */
#include "base/logging/log.h"
#include "protocol/vnc/vnce_decoders.h"
#include "protocol/vnc/vnce_framebuffer_access.h"
#include "protocol/vnc/vnce_logs.h"

namespace vopa {

int32_t vnce_zlib_raw_payload(ZlibStreamState* stream, int32_t framebufferFormat, int32_t rawFormat,
                              VncContext* context, const uint8_t* bytes, size_t count, size_t* consumed,
                              const char* decoder) {
    VnceScratchBuffer& scratch = context->decoders.scratch;
    if (stream->resume == ZlibStreamState::kDone) {
        *consumed = 0;
        return kVnceFinished;
    }
    const VnceInflateResult result = vnce_inflate_and_decode(stream, 4, bytes, count, consumed, [&] {
        size_t decoded = 0;
        const int32_t raw =
            vnce_raw(framebufferFormat, rawFormat, context, scratch.unread(), scratch.unreadSize(), &decoded, true);
        // Only the bytes vnce_raw used are taken off; the rest stay unread in the scratch buffer
        // for the next pass.
        scratch.Consume(decoded);
        return raw;
    });
    return vnce_inflate_decoder_result(result, decoder);
}

int32_t vnce_zlibraw(int32_t framebufferFormat, int32_t inputFormat, VncContext* context, const uint8_t* bytes,
                     size_t count, size_t* consumed) {
    return vnce_zlib_raw_payload(&context->decoders.zlib, framebufferFormat, inputFormat, context, bytes, count,
                                 consumed, "zlib");
}

}  // namespace vopa
