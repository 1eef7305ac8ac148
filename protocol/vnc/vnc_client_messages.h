#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/vnc/vnc_context.h"

namespace vopa {

// Client-to-server messages. Each returns 1 on success or the negative send
// result; what was sent before a failure stays sent.

// The encodings offered by default, in order of preference.
extern const int32_t kVncDefaultEncodings[12];

int32_t vnc_send_client_init(VncContext* context);
// List A then list B, leaving out the disabled encodings; more than 256 in
// all fails without sending.
int32_t vnc_send_encodings(VncContext* context, const int32_t* listA, size_t countA, const int32_t* listB,
                           size_t countB);
int32_t vnc_send_encodings_for_color_mode(VncContext* context, int32_t mode);
int32_t vnc_send_set_pixel_format(VncContext* context, int32_t mode);
int32_t vnc_send_fbupdate_request_internal(VncContext* context, bool incremental, int32_t width, int32_t height);
int32_t vnc_send_fbupdate_request(VncContext* context, bool incremental);
int32_t vnc_send_apple_stream_updates(VncContext* context, bool stream);
int32_t vnc_send_scale_factor(VncContext* context, double scale);
// `keysym` is an X11 keysym or, outside the keysym ranges, a Unicode code
// point, turned into its keysym here.
int32_t vnc_send_key(VncContext* context, bool down, uint32_t keysym);
int32_t vnc_send_pointer(VncContext* context, uint32_t mask, int32_t x, int32_t y);
int32_t vnc_send_osx_mouse(VncContext* context, uint32_t mask, int32_t x, int32_t y);
int32_t vnc_send_ard_key(VncContext* context, uint32_t keysym, uint16_t keyNumber, bool down);
int32_t vnc_send_client_cut_text(VncContext* context, const char* text, size_t length);
// A serialised pasteboard, compressed into message 0x1F.
int32_t vnc_send_pasteboard_osx(VncContext* context, const uint8_t* bytes, size_t length);
int32_t vnc_send_lock_screen(VncContext* context, bool lock, const char* text, size_t length);

// The framebuffer side `side` at the context's scale.
int32_t vnc_scaled(int32_t side, double scale);

}  // namespace vopa
