#pragma once

#include <cstdint>

namespace vopa {

// Codes of the pixels the server sends and the framebuffer holds. 10 and 11
// are the frame storages' own codes (media/pixel_format.h); every multi-byte
// pixel is little-endian.
enum VncPixelFormatCode : int32_t {
    kVnc1BitIndexed = 1,
    kVnc2BitIndexed = 2,
    kVnc4BitIndexed = 3,
    kVnc8BitIndexed = 4,
    kVnc16BitIndexed = 5,  // low byte a colour-map index, high byte ignored
    kVnc16BitRGB555 = 6,
    kVnc16BitRGB565 = 7,
    kVnc24BitRGB = 8,   // bytes blue, green, red
    kVnc24BitBGR = 9,   // bytes red, green, blue
    kVnc32BitRGBA = 10,  // word bits 0-7 blue, 8-15 green, 16-23 red
    kVnc32BitBGRA = 11,  // word bits 0-7 red, 8-15 green, 16-23 blue
};

// The RFB PIXEL_FORMAT in host order.
struct VncPixelFormat {
    uint8_t bitsPerPixel = 0;
    uint8_t depth = 0;
    uint8_t bigEndian = 0;
    uint8_t trueColour = 0;
    uint16_t redMax = 0;
    uint16_t greenMax = 0;
    uint16_t blueMax = 0;
    uint8_t redShift = 0;
    uint8_t greenShift = 0;
    uint8_t blueShift = 0;

    bool operator==(const VncPixelFormat&) const = default;
};

}  // namespace vopa
