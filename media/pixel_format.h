#pragma once

#include <cstdint>

namespace vopa {

// Pixel-format codes of frame storages. Codes 10 and 11 share one byte
// layout (blue, green, red, alpha) and are treated alike everywhere.
// 10- and 12-bit samples take one 16-bit little-endian word each, value in
// the low bits; 4:2:0 chroma planes have ceil(w/2) x ceil(h/2) samples.
enum class PixelFormat : int32_t {
    k32BitRGBA = 10,
    k32BitBGRA = 11,
    kI420 = 14,
    kNV12 = 15,  // Y plane, then one plane of U,V pairs
    kI444 = 16,
    kI44410bit = 17,
    kI42010bit = 18,
    kI42012bit = 19,  // an accessor kind only: no storage here holds it
    kI44412bit = 20,
    kAB30 = 22,  // 32-bit words: blue bits 0-9, green 10-19, red 20-29, alpha 30-31
};

// "32BitRGBA", "I420", ...; "Unknown" for 19, 22 and codes outside the list.
const char* PixelFormatName(PixelFormat format);

}  // namespace vopa
