/*
 * Turns pixel format codes into pixel sizes and works out how many bytes a block of rows takes.
 */
#include "protocol/vnc/vnce_pixel_size.h"

namespace vopa {

uint32_t vnce_bits_per_pixel(int32_t code) {
    switch (code) {
    case kVnc1BitIndexed: return 1;
    case kVnc2BitIndexed: return 2;
    case kVnc4BitIndexed: return 4;
    case kVnc8BitIndexed: return 8;
    case kVnc16BitIndexed:
    case kVnc16BitRGB555:
    case kVnc16BitRGB565: return 16;
    case kVnc24BitRGB:
    case kVnc24BitBGR: return 24;
    case kVnc32BitRGBA:
    case kVnc32BitBGRA: return 32;
    default: return kVnceUnknownPixelSize;
    }
}

uint32_t vnce_bytes_per_pixel(int32_t code) {
    const uint32_t bits = vnce_bits_per_pixel(code);
    // A packed pixel has no whole-byte size, so 1, 2 and 4 bits are refused, where division would
    // give 0.
    return bits == kVnceUnknownPixelSize || bits < 8 ? kVnceUnknownPixelSize : bits / 8;
}

uint64_t vnce_rect_data_size(uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    // Width is widened before multiplying. Nine 1-bit pixels give (9 + 7) / 8 = 2 bytes, so two
    // rows take 4.
    return (uint64_t{width} * bitsPerPixel + 7) / 8 * height;
}

}  // namespace vopa
