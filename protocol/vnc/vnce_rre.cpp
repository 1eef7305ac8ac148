/*
 * Decodes rectangles sent as a background colour followed by a counted list of solid
 * subrectangles. The first stage waits for the count and background together and fills the whole
 * rectangle; the second paints one subrectangle at a time over it. The stage and remaining count
 * live in the context, so decoding can stop between subrectangles and resume with later input. The
 * rectangle must be set in that state before the first call.
 */
#include <algorithm>

#include "base/logging/log.h"
#include "protocol/vnc/vnce_decoders.h"
#include "protocol/vnc/vnce_framebuffer_access.h"
#include "protocol/vnc/vnce_pixel_conversion.h"
#include "protocol/vnc/vnce_pixel_size.h"

namespace vopa {
namespace {

// Returns 32 bits so that a position plus a size, at most 65535 + 65535, cannot wrap.
uint32_t ReadBig16(const uint8_t* bytes) { return uint32_t{bytes[0]} << 8 | bytes[1]; }

}  // namespace

int32_t vnce_rre(int32_t framebufferFormat, int32_t inputFormat, VncContext* context, const uint8_t* bytes,
                 size_t count, size_t* consumed) {
    *consumed = 0;
    RreDecoderState& rre = context->decoders.rre;
    const uint32_t pixelBytes = vnce_bytes_per_pixel(inputFormat);
    if (rre.resume == RreDecoderState::kFinished) return kVnceFinished;
    if (pixelBytes == kVnceUnknownPixelSize) return kVnceFailed;
    if (rre.resume == RreDecoderState::kStart) {
        // Nothing is consumed until both parts are there; for 16-bit pixels that is 6 bytes.
        if (count < 4 + pixelBytes) return kVnceMore;
        rre.subrectsLeft = uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
        const uint32_t background = vnce_read_pixel(bytes + 4, inputFormat);
        *consumed = 4 + pixelBytes;
        draw_rect(context, framebufferFormat, inputFormat, rre.rect.x, rre.rect.y, rre.rect.width, rre.rect.height,
                  background);
        rre.resume = RreDecoderState::kSubrects;
    }
    // The pixel is followed by x, y, width and height of two bytes each, so a 16-bit subrectangle
    // takes 10 bytes.
    const size_t subrectBytes = pixelBytes + 8;
    while (rre.subrectsLeft > 0) {
        if (count - *consumed < subrectBytes) return kVnceMore;
        const uint8_t* subrect = bytes + *consumed;
        const uint32_t colour = vnce_read_pixel(subrect, inputFormat);
        const uint8_t* geometry = subrect + pixelBytes;
        // Cut to the rectangle: a subrectangle reaching past it paints only
        // its part inside, one wholly outside paints nothing (and logs
        // nothing, whatever the count).
        const uint32_t x = ReadBig16(geometry);
        const uint32_t y = ReadBig16(geometry + 2);
        // In a rectangle 4 wide, x = 2 and width 10 give min(12, 4) = 4, which leaves 2 columns.
        const uint32_t right = std::min<uint32_t>(x + ReadBig16(geometry + 4), rre.rect.width);
        const uint32_t bottom = std::min<uint32_t>(y + ReadBig16(geometry + 6), rre.rect.height);
        // Also guards the unsigned subtractions: x = 60 with right = 4 would wrap to a huge width.
        if (x < right && y < bottom) {
            draw_rect(context, framebufferFormat, inputFormat, rre.rect.x + x, rre.rect.y + y, right - x, bottom - y,
                      colour);
        }
        *consumed += subrectBytes;
        --rre.subrectsLeft;
    }
    // Reported once, after the last subrectangle, however many calls the rectangle took.
    vnce_rect_updated(context, rre.rect.x, rre.rect.y, rre.rect.width, rre.rect.height);
    rre.resume = RreDecoderState::kFinished;
    return kVnceFinished;
}

}  // namespace vopa
