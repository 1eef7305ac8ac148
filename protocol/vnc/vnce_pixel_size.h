#pragma once

#include <cstdint>

#include "protocol/vnc/vnc_pixel_format.h"

namespace vopa {

inline constexpr uint32_t kVnceUnknownPixelSize = 0xFFFFFFFF;

// Bits of one pixel of a VncPixelFormatCode; kVnceUnknownPixelSize outside the table.
uint32_t vnce_bits_per_pixel(int32_t code);
// Bytes of one pixel; kVnceUnknownPixelSize outside the table and for the packed codes.
uint32_t vnce_bytes_per_pixel(int32_t code);
// Bytes of a width x height block, each row padded to a whole byte.
uint64_t vnce_rect_data_size(uint32_t width, uint32_t height, uint32_t bitsPerPixel);

constexpr bool vnce_is_framebuffer_format(int32_t code) { return code == kVnc32BitRGBA || code == kVnc32BitBGRA; }

}  // namespace vopa
