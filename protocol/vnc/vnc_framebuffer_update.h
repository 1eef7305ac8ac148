#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/vnc/vnc_context.h"

namespace vopa {

// Reads a FramebufferUpdate, from its type byte on, and the rectangles
// after it, a step per call. Negative on failure, otherwise non-negative;
// `consumed` counts the bytes used.
int32_t vnc_process_framebuffer_update(VncContext* context, const uint8_t* bytes, size_t count, size_t* consumed);

// The end of one update: a pending desktop resize, the next update request,
// the queued pixel-format change. Negative on failure.
int32_t vnc_framebuffer_update_done(VncContext* context);

}  // namespace vopa
