/*
 * Turns a cursor rectangle into a framebuffer-format image plus mask and passes both to the
 * callbacks. The resume state leads from the start either to the payload, which is taken whole, or
 * to skipping, which discards an oversized cursor as it arrives. The rectangle-header step must
 * reset that state for each cursor.
 */
#include <algorithm>

#include "base/logging/log.h"
#include "protocol/vnc/vnce_decoders.h"
#include "protocol/vnc/vnce_framebuffer_access.h"
#include "protocol/vnc/vnce_logs.h"
#include "protocol/vnc/vnce_pixel_conversion.h"
#include "protocol/vnc/vnce_pixel_size.h"

namespace vopa {
namespace {

// Sizes are 64-bit because two 16-bit dimensions times four bytes can exceed 32 bits.
struct CursorSizes {
    uint64_t pixelBytes;  // as sent
    uint64_t image;       // as sent
    uint64_t mask;
    uint64_t converted;   // in the framebuffer format
};

CursorSizes SizesOf(const VncContext* context) {
    const uint64_t width = context->update.width;
    const uint64_t height = context->update.height;
    const uint64_t pixelBytes = (context->pixelFormat.bitsPerPixel + 7u) / 8u;
    // Mask rows are padded to whole bytes: a width of 10 takes 2 bytes a row.
    return {pixelBytes, width * height * pixelBytes, (width + 7) / 8 * height, width * height * 4};
}

// Doubles the buffer, or takes exactly what is needed when doubling is not
// enough or would pass the limit.
void MakeRoom(std::vector<uint8_t>& image, size_t needed) {
    if (image.capacity() < needed) {
        const size_t doubled = image.capacity() * 2;
        image.reserve(doubled >= needed && doubled <= CursorDecoderState::kMaxImageBytes ? doubled : needed);
    }
    image.resize(needed);
}

}  // namespace

int32_t vnce_cursor(int32_t framebufferFormat, int32_t inputFormat, VncContext* context, const uint8_t* bytes,
                    size_t count, size_t* consumed) {
    *consumed = 0;
    CursorDecoderState& cursor = context->decoders.cursor;
    const CursorSizes sizes = SizesOf(context);
    if (cursor.resume == CursorDecoderState::kStart) {
        // The limit applies to the converted size, which can be larger than what is sent.
        if (sizes.converted > CursorDecoderState::kMaxImageBytes) {
            VOPA_LOG_ERROR(VnceCursorLog(), "could not expand buffer for cursor update");
            // Counted in bytes as sent, so that skipping ends exactly at the next rectangle
            // header.
            cursor.skipLeft = sizes.image + sizes.mask;
            cursor.resume = CursorDecoderState::kSkip;
        } else if (vnce_bytes_per_pixel(inputFormat) != sizes.pixelBytes) {
            // The conversion reads pixels by the input format while the sizes come from the pixel
            // format, so the two must agree.
            VOPA_LOG_ERROR(VnceCursorLog(), "Cursor pixels of {} bytes do not fit the input format {}",
                           sizes.pixelBytes, inputFormat);
            return kVnceFailed;
        } else {
            cursor.resume = CursorDecoderState::kPayload;
        }
    }
    if (cursor.resume == CursorDecoderState::kSkip) {
        const uint64_t skipped = std::min<uint64_t>(count, cursor.skipLeft);
        cursor.skipLeft -= skipped;
        *consumed = static_cast<size_t>(skipped);
        if (cursor.skipLeft > 0) return kVnceMore;
        // A skipped cursor counts as finished, so the connection carries on.
        cursor.resume = CursorDecoderState::kFinished;
    }
    if (cursor.resume == CursorDecoderState::kPayload) {
        // Nothing is consumed until image and mask are both complete, so the next call sees the
        // payload from its start.
        if (count < sizes.image + sizes.mask) return kVnceMore;
        const uint32_t width = context->update.width;
        const uint32_t height = context->update.height;
        MakeRoom(cursor.image, static_cast<size_t>(sizes.converted));
        vnce_convert_rows(cursor.image.data(), framebufferFormat, size_t{width} * 4, bytes, inputFormat,
                          static_cast<size_t>(width * sizes.pixelBytes), context->colourMap, width, height);
        VOPA_LOG_TRACE(VnceCursorLog(), "Got VNC Cursor Encoding: {}, {}", width, height);
        // The mask points into the received bytes and the image into a buffer the next cursor
        // reuses, so neither pointer should be kept after the call.
        context->callbacks->OnCursor(context->update.x, context->update.y, static_cast<int32_t>(width),
                                     static_cast<int32_t>(height), cursor.image.data(), bytes + sizes.image);
        *consumed = static_cast<size_t>(sizes.image + sizes.mask);
        cursor.resume = CursorDecoderState::kFinished;
    }
    return kVnceFinished;
}

}  // namespace vopa
