#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/vnc/vnc_context.h"
#include "protocol/vnc/vnc_decoder_state.h"

namespace vopa {

// Framebuffer rows of one rectangle: the pixel at its top-left and the
// distance between rows.
struct VnceRows {
    uint8_t* pixels = nullptr;
    size_t stride = 0;

    uint8_t* row(uint32_t index) const { return pixels + index * stride; }
};

// True when the rectangle lies inside the framebuffer, in 64-bit arithmetic.
bool vnce_rect_inside_framebuffer(const VncContext* context, uint64_t x, uint64_t y, uint64_t width,
                                  uint64_t height);
// The owner's rows of a rectangle of 32-bit pixels; false when it does not
// lie inside the framebuffer.
bool vnce_get_rect_buffer(VncContext* context, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                          VnceRows* rows);
void vnce_rect_updated(VncContext* context, uint32_t x, uint32_t y, uint32_t width, uint32_t height);

// Fills a rectangle with one colour in the input format (colour map as
// palette): 0, or -1 when it does not lie inside the framebuffer. Reports no
// dirty rectangle; its caller does.
int32_t draw_rect(VncContext* context, int32_t framebufferFormat, int32_t inputFormat, uint32_t x, uint32_t y,
                  uint32_t width, uint32_t height, uint32_t colour);

}  // namespace vopa
