/*
 * Maps a colour mode to the pixel format requested from the server, the code for how its pixels
 * arrive and, for the two grey modes, a lookup table from pixel value to grey. The tables live in
 * one function-local static and are filled once. Both getters trigger the fill first, so callers
 * need no set-up call and may keep the returned pointers.
 */
#include "protocol/vnc/vnc_colour_modes.h"

#include <cmath>
#include <mutex>

#include "protocol/vnc/vnc_context.h"

namespace vopa {
namespace {

struct GreyMaps {
    uint32_t eight[256] = {};
    uint32_t sixtyFour[256] = {};
};

// Entry i splits into red, green and blue of `bits` bits each; its grey is
// their luma, the same byte in all four bytes of the entry.
void FillGreyMap(uint32_t* map, int bits) {
    const int count = 1 << (3 * bits);
    const float maximum = static_cast<float>((1 << bits) - 1);
    for (int i = 0; i < count; ++i) {
        const int red = i >> (2 * bits);
        const int green = (i >> bits) & ((1 << bits) - 1);
        const int blue = i & ((1 << bits) - 1);
        const float value =
            (red / maximum * 0.299f + green / maximum * 0.587f + blue / maximum * 0.114f) * 256.0f;
        // Full white comes to 256 because the scale is 256, so it is clamped to 255; with 2 bits,
        // level 1 of all three colours gives 85.33 and is stored as 85.
        const uint32_t grey = value > 255.0f ? 255u : static_cast<uint32_t>(std::floor(value + 0.5f));
        map[i] = grey * 0x01010101u;
    }
}

GreyMaps& Maps() {
    static GreyMaps maps;
    return maps;
}

}  // namespace

void vnc_build_grey_palette() {
    static std::once_flag built;
    std::call_once(built, [] {
        FillGreyMap(Maps().eight, 1);
        FillGreyMap(Maps().sixtyFour, 2);
    });
}

const uint32_t* vnc_grey_map_8() {
    vnc_build_grey_palette();
    return Maps().eight;
}

const uint32_t* vnc_grey_map_64() {
    vnc_build_grey_palette();
    return Maps().sixtyFour;
}

VncColourModeFormat vnc_colour_mode_format(int32_t mode) {
    VncColourModeFormat format;
    VncPixelFormat& pf = format.pixelFormat;
    switch (mode) {
    case kVncColourIndexed8:
        pf = {8, 8, 0, 0, 0, 0, 0, 0, 0, 0};
        format.inputFormat = kVnc8BitIndexed;
        break;
    case kVncColourGrey8:
        // Maxima of 1 and shifts of 2, 1 and 0 make the 16-bit pixel itself an index from 0 to 7,
        // split as FillGreyMap splits it with one bit per colour.
        pf = {16, 16, 0, 1, 1, 1, 1, 2, 1, 0};
        format.inputFormat = kVnc16BitIndexed;
        format.greyMap = vnc_grey_map_8();
        break;
    case kVncColourGrey64:
        pf = {16, 16, 0, 1, 3, 3, 3, 4, 2, 0};
        format.inputFormat = kVnc16BitIndexed;
        format.greyMap = vnc_grey_map_64();
        break;
    case kVncColour32:
        pf = {32, 24, 0, 1, 255, 255, 255, 16, 8, 0};
        format.inputFormat = kVnc32BitRGBA;
        break;
    default:
        pf = {16, 16, 0, 1, 31, 63, 31, 11, 5, 0};
        format.inputFormat = kVnc16BitRGB565;
        break;
    }
    return format;
}

}  // namespace vopa
