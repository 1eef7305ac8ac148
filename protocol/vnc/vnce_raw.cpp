/*
 * Decodes uncompressed rectangles in batches of whole rows. The init function fills the decoder
 * state, and the decode function then runs once per chunk of input until it stops asking for more.
 * Progress lives in the context's raw state, so a rectangle may be spread over several calls,
 * provided the caller offers the unconsumed bytes again.
 */
#include <algorithm>

#include "base/logging/log.h"
#include "protocol/vnc/vnc_logs.h"
#include "protocol/vnc/vnce_decoders.h"
#include "protocol/vnc/vnce_framebuffer_access.h"
#include "protocol/vnc/vnce_logs.h"
#include "protocol/vnc/vnce_pixel_conversion.h"
#include "protocol/vnc/vnce_pixel_size.h"

namespace vopa {

// Must run before a rectangle's first vnce_raw call. It clears the palette override, so a caller
// wanting one sets it afterwards.
void vnce_raw_init(RawDecoderState* raw, const VnceRect& rect) {
    VOPA_LOG_TRACE(VnceRawLog(), "Raw Rect: ({}, {}, {}, {})", rect.x, rect.y, rect.width, rect.height);
    raw->resume = RawDecoderState::kStart;
    raw->x = rect.x;
    raw->y = rect.y;
    raw->width = rect.width;
    raw->height = rect.height;
    raw->encoding = rect.encoding;
    raw->paletteOverride = nullptr;
}

int32_t vnce_raw(int32_t framebufferFormat, int32_t inputFormat, VncContext* context, const uint8_t* bytes,
                 size_t count, size_t* consumed, bool reportRows) {
    *consumed = 0;
    RawDecoderState& raw = context->decoders.raw;
    if (raw.resume == RawDecoderState::kFinished) return kVnceFinished;
    if (raw.resume == RawDecoderState::kStart) {
        const uint32_t bits = vnce_bits_per_pixel(inputFormat);
        if (bits == kVnceUnknownPixelSize) {
            VOPA_LOG_ERROR(VncCoreLog(), "Raw rect: unknown input format {}", inputFormat);
            return kVnceFailed;
        }
        raw.rowsLeft = raw.height;
        raw.rowBytes = static_cast<uint32_t>(vnce_rect_data_size(raw.width, 1, bits));
        raw.resume = RawDecoderState::kRows;
        // Without this an empty row would reach the division by rowBytes below.
        if (raw.rowBytes == 0 || raw.height == 0) raw.rowsLeft = 0;
    }
    const uint32_t* palette = raw.paletteOverride ? raw.paletteOverride : context->colourMap;
    while (raw.rowsLeft > 0) {
        const size_t available = count - *consumed;
        // A partial row stays unconsumed. With 12-byte rows and 30 bytes, two rows are decoded, 24
        // bytes consumed and 6 left for the next call.
        if (available < raw.rowBytes) return kVnceMore;
        const uint32_t rows = static_cast<uint32_t>(std::min<size_t>(available / raw.rowBytes, raw.rowsLeft));
        VnceRows target;
        if (!vnce_get_rect_buffer(context, raw.x, raw.y, raw.width, rows, &target)) {
            VOPA_LOG_ERROR(VncCoreLog(), "Raw rect: bad rect");
            return kVnceFailed;
        }
        vnce_convert_rows(target.pixels, framebufferFormat, target.stride, bytes + *consumed, inputFormat,
                          raw.rowBytes, palette, raw.width, rows);
        *consumed += size_t{rows} * raw.rowBytes;
        if (reportRows) vnce_rect_updated(context, raw.x, raw.y, raw.width, rows);
        // Moves the state on to the next undecoded row, which is where a later call resumes.
        raw.y = static_cast<uint16_t>(raw.y + rows);
        raw.rowsLeft = static_cast<uint16_t>(raw.rowsLeft - rows);
    }
    raw.resume = RawDecoderState::kFinished;
    return kVnceFinished;
}

}  // namespace vopa
