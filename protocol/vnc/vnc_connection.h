#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/vnc/vnc_context.h"

namespace vopa {

// Steps of the connection outside the security negotiation. Each takes the
// bytes received so far, consumes only whole units and returns a negative
// value on failure, else 0 or 1.
int32_t vnc_handshake(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed);
int32_t vnc_server_init(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed);
int32_t vnc_process_server_message(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed);
int32_t vnc_process_set_color_map(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed);
int32_t vnc_process_server_cut_text(VncContext* context, const uint8_t* bytes, size_t length, size_t* consumed);
int32_t vnc_process_server_pasteboard_osx(VncContext* context, const uint8_t* bytes, size_t length,
                                          size_t* consumed);

// Changes the colour mode: at once before ServerInit, through the request
// queue for an Apple server, else queued until the 1 x 1 update it asks for.
int32_t vnc_set_color_mode(VncContext* context, int32_t mode);
// Sends a queued colour mode once the update that was asked for it ends.
int32_t vnc_apply_queued_pixel_format(VncContext* context);
// Applies the display information of an Apple server and the changes queued
// for it.
int32_t vnc_apply_display_info(VncContext* context);
// (Re)initialises the framebuffer; 1, or -1 on failure or a size out of
// bounds.
int32_t vnc_request_drv_framebuffer_init(VncContext* context, int32_t width, int32_t height, int32_t formatCode,
                                         bool onlyIfChanged);

// True for framebuffer sides within the bounds this client accepts.
bool vnc_framebuffer_size_allowed(int64_t width, int64_t height);

}  // namespace vopa
