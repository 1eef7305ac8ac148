/*
 * Copies a rectangle from one place in the framebuffer to another. The payload is just the source
 * position; the destination and size come from the rectangle header. Both areas are resolved
 * before any pixel moves, so a bad one leaves the picture untouched.
 */
#include <cstring>

#include "base/logging/log.h"
#include "protocol/vnc/vnc_logs.h"
#include "protocol/vnc/vnce_decoders.h"
#include "protocol/vnc/vnce_framebuffer_access.h"

namespace vopa {

int32_t vnce_copyrect(VncContext* context, int32_t /*framebufferFormat*/, const uint8_t* bytes, size_t count,
                      size_t* consumed) {
    *consumed = 0;
    if (count < 4) return kVnceMore;
    *consumed = 4;
    const uint32_t sourceX = uint32_t{bytes[0]} << 8 | bytes[1];
    const uint32_t sourceY = uint32_t{bytes[2]} << 8 | bytes[3];
    const VncUpdateState& rect = context->update;
    VnceRows destination;
    if (!vnce_get_rect_buffer(context, rect.x, rect.y, rect.width, rect.height, &destination)) {
        VOPA_LOG_ERROR(VncCoreLog(), "Bad dest rect to copyrect");
        return kVnceFailed;
    }
    VnceRows source;
    // The header step could check only the destination, as the source position arrives with the
    // payload.
    if (!vnce_get_rect_buffer(context, sourceX, sourceY, rect.width, rect.height, &source)) {
        VOPA_LOG_ERROR(VncCoreLog(), "Bad source rect to copyrect");
        return kVnceFailed;
    }
    // Rows move one at a time, each overlap-safe; going against the shift
    // keeps a source row from being overwritten before it is read.
    const size_t rowBytes = size_t{rect.width} * 4;
    // Moving three rows down by one copies row 2 to 3, then 1 to 2, then 0 to 1.
    if (destination.pixels >= source.pixels) {
        for (uint32_t row = rect.height; row-- > 0;) std::memmove(destination.row(row), source.row(row), rowBytes);
    } else {
        for (uint32_t row = 0; row < rect.height; ++row) std::memmove(destination.row(row), source.row(row), rowBytes);
    }
    vnce_rect_updated(context, rect.x, rect.y, rect.width, rect.height);
    return kVnceFinished;
}

}  // namespace vopa
