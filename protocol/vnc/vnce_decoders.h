#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/vnc/vnc_context.h"
#include "protocol/vnc/vnc_decoder_state.h"

namespace vopa {

// The rectangle decoders. Each takes the bytes received so far, consumes
// only whole units, keeps its resume point in the context's decoder state,
// and returns 0 when its rectangle is finished, 1 when it needs more bytes,
// 2 on failure. The rectangle-header step prepares each one for its
// rectangle.
enum VnceResult : int32_t { kVnceFinished = 0, kVnceMore = 1, kVnceFailed = 2 };

void vnce_raw_init(RawDecoderState* raw, const VnceRect& rect);
int32_t vnce_raw(int32_t framebufferFormat, int32_t inputFormat, VncContext* context, const uint8_t* bytes,
                 size_t count, size_t* consumed, bool reportRows);

int32_t vnce_copyrect(VncContext* context, int32_t framebufferFormat, const uint8_t* bytes, size_t count,
                      size_t* consumed);
int32_t vnce_rre(int32_t framebufferFormat, int32_t inputFormat, VncContext* context, const uint8_t* bytes,
                 size_t count, size_t* consumed);
int32_t vnce_hextile(int32_t framebufferFormat, int32_t inputFormat, VncContext* context, const uint8_t* bytes,
                     size_t count, size_t* consumed);
// The content of one tile that is not raw.
int32_t vnce_hextile_rects(int32_t framebufferFormat, int32_t inputFormat, VncContext* context,
                           const uint8_t* bytes, size_t count, size_t* consumed);

// A payload with a 4-byte length, inflated through `stream` and decoded as
// raw rows of `rawFormat` into the raw decoder's rectangle (Zlib, Apple).
int32_t vnce_zlib_raw_payload(ZlibStreamState* stream, int32_t framebufferFormat, int32_t rawFormat,
                              VncContext* context, const uint8_t* bytes, size_t count, size_t* consumed,
                              const char* decoder);
int32_t vnce_zlibraw(int32_t framebufferFormat, int32_t inputFormat, VncContext* context, const uint8_t* bytes,
                     size_t count, size_t* consumed);
int32_t vnce_zrle(int32_t framebufferFormat, int32_t inputFormat, VncContext* context, const uint8_t* bytes,
                  size_t count, size_t* consumed);
// The ZRLE tiles of inflated bytes.
int32_t vnce_zrle_real(int32_t framebufferFormat, int32_t inputFormat, VncContext* context, const uint8_t* bytes,
                       size_t count, size_t* consumed);

void vnce_tight_init(TightDecoderState* tight);
int32_t vnce_tight(int32_t framebufferFormat, int32_t inputFormat, VncContext* context, const uint8_t* bytes,
                   size_t count, size_t* consumed);
// Tight's gradient filter over rows of `pixelFormat` (5-6-5 or 24-bit).
// Pixels are three components, one a byte, in a 32-bit word.
int32_t vnce_tight_gradient(TightGradientState* gradient, int32_t framebufferFormat, int32_t pixelFormat,
                            VncContext* context, const uint8_t* bytes, size_t count, size_t* consumed);
// Left + above - above-left per component, clamped to its largest value in
// `max`; the first pixel of a row predicts from the pixel above.
uint32_t vnce_gradient_predict(uint32_t left, uint32_t above, uint32_t aboveLeft, const uint32_t* max, bool first);
// The prediction plus the received difference, per component, modulo its range.
uint32_t vnce_gradient_add(uint32_t prediction, uint32_t received, const uint32_t* max);

int32_t vnce_apple_bw(int32_t framebufferFormat, int32_t inputFormat, VncContext* context, const uint8_t* bytes,
                      size_t count, size_t* consumed);
int32_t vnce_apple_grey(int32_t framebufferFormat, int32_t inputFormat, VncContext* context, const uint8_t* bytes,
                        size_t count, size_t* consumed);
int32_t vnce_apple_display_info(VncContext* context, const uint8_t* bytes, size_t count, size_t* consumed);
int32_t vnce_cursor(int32_t framebufferFormat, int32_t inputFormat, VncContext* context, const uint8_t* bytes,
                    size_t count, size_t* consumed);

}  // namespace vopa
