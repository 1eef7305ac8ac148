/*
 * Gives decoders direct access to the owner's pixel memory. A rectangle is first checked against
 * the size held in the context, then the owner's callback supplies the pointer and stride that the
 * decoder writes through. Painting and reporting are separate steps: once pixels are written, the
 * caller passes the area to vnce_rect_updated, which does no bounds check itself.
 */
#include "protocol/vnc/vnce_framebuffer_access.h"

#include "base/logging/log.h"
#include "protocol/vnc/vnc_logs.h"
#include "protocol/vnc/vnce_pixel_conversion.h"

namespace vopa {

bool vnce_rect_inside_framebuffer(const VncContext* context, uint64_t x, uint64_t y, uint64_t width,
                                  uint64_t height) {
    // Besides admitting no rectangle when there is no size yet, this keeps the casts below from
    // turning a negative size into a huge unsigned one.
    if (context->lastFramebufferWidth <= 0 || context->lastFramebufferHeight <= 0) return false;
    // Touching the border is allowed: x 90 with width 10 fits a framebuffer 100 wide.
    return x + width <= static_cast<uint64_t>(context->lastFramebufferWidth) &&
           y + height <= static_cast<uint64_t>(context->lastFramebufferHeight);
}

bool vnce_get_rect_buffer(VncContext* context, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                          VnceRows* rows) {
    if (!vnce_rect_inside_framebuffer(context, x, y, width, height)) return false;
    uint8_t* pixels = nullptr;
    int32_t stride = 0;
    int32_t bytesPerPixel = 0;
    context->callbacks->GetRectBuffer(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(width),
                                      static_cast<int32_t>(height), &pixels, &stride, &bytesPerPixel);
    // A pointer left null counts as a refusal. Writers step four bytes per pixel, and a negative
    // stride would become enormous in the size_t cast.
    if (pixels == nullptr || bytesPerPixel != 4 || stride < 0) return false;
    rows->pixels = pixels;
    rows->stride = static_cast<size_t>(stride);
    return true;
}

void vnce_rect_updated(VncContext* context, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    context->callbacks->OnRectUpdated(static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(width),
                                      static_cast<int32_t>(height));
}

int32_t draw_rect(VncContext* context, int32_t framebufferFormat, int32_t inputFormat, uint32_t x, uint32_t y,
                  uint32_t width, uint32_t height, uint32_t colour) {
    VnceRows rows;
    if (!vnce_get_rect_buffer(context, x, y, width, height, &rows)) {
        VOPA_LOG_ERROR(VncCoreLog(), "bad rect to draw_rect");
        return -1;
    }
    vnce_fill_rows(rows.pixels, framebufferFormat, rows.stride, colour, inputFormat, context->colourMap, width, height);
    return 0;
}

}  // namespace vopa
