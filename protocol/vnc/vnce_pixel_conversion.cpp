/*
 * Turns server pixels of the supported formats into 32-bit framebuffer pixels, one value, one row
 * or a block at a time. Pixels are assembled as little-endian numbers, converted by shifts or
 * tables, and stored low byte first whatever the host's byte order. In such a number kVnc32BitRGBA
 * has red in bits 16 to 23 and blue in the lowest byte; kVnc32BitBGRA has them exchanged. Fills
 * convert their colour once and repeat it, while rows convert pixel by pixel or copy when the
 * formats match.
 */
#include "protocol/vnc/vnce_pixel_conversion.h"

#include <array>
#include <cstring>

#include "protocol/vnc/vnce_pixel_size.h"

namespace vopa {
namespace {

using Table = std::array<uint32_t, 256>;

// 5-6-5 pixels expand through one lookup per byte; the two green parts are
// scaled apart and ORed, which is how the tables have always rounded.
struct Rgb565Tables {
    // One table per byte of the pixel and per target format. The high byte holds red and the upper
    // three green bits, the low byte the lower three green bits and blue.
    Table highRgba{}, lowRgba{}, highBgra{}, lowBgra{};

    Rgb565Tables() {
        for (uint32_t byte = 0; byte < 256; ++byte) {
            const uint32_t red = Scale5(byte >> 3);
            // Each green part is scaled at its place in the 6-bit value. Green 11 splits into 8
            // and 3, which scale to 32 and 12 and OR to 44; scaling 11 in one go would give 45.
            const uint32_t greenHigh = ScaleGreen((byte & 7) << 3);
            const uint32_t greenLow = ScaleGreen(byte >> 5);
            const uint32_t blue = Scale5(byte & 31);
            highRgba[byte] = red << 16 | greenHigh << 8;
            highBgra[byte] = red | greenHigh << 8;
            lowRgba[byte] = greenLow << 8 | blue;
            lowBgra[byte] = greenLow << 8 | blue << 16;
        }
    }
    // Rounds to the nearest value, unlike kExpand5: 26 becomes 214 here and 213 there.
    static uint32_t Scale5(uint32_t v) { return static_cast<uint32_t>(static_cast<float>(v) * 8.225806f + 0.5f); }
    static uint32_t ScaleGreen(uint32_t v) { return static_cast<uint32_t>(static_cast<float>(v) * 4.047619f + 0.5f); }
};

// Built on the first 565 conversion and shared from then on.
const Rgb565Tables& Tables565() {
    static const Rgb565Tables tables;
    return tables;
}

constexpr std::array<uint8_t, 32> kExpand5 = [] {
    // Integer division rounds down, so 26 * 255 / 31 gives 213. Sharing one 5-bit expansion
    // between the 555 and 565 paths would change the colours of one of them.
    std::array<uint8_t, 32> table{};
    for (uint32_t v = 0; v < 32; ++v) table[v] = static_cast<uint8_t>(v * 255 / 31);
    return table;
}();

uint32_t Convert555(uint32_t value, bool bgra) {
    // Bit 15 is masked away and does not affect the result.
    const uint32_t red = kExpand5[(value >> 10) & 31];
    const uint32_t green = kExpand5[(value >> 5) & 31];
    const uint32_t blue = kExpand5[value & 31];
    return bgra ? blue << 16 | green << 8 | red : red << 16 | green << 8 | blue;
}

uint32_t Convert565(uint32_t value, bool bgra) {
    const Rgb565Tables& t = Tables565();
    const uint32_t high = (value >> 8) & 0xFF;
    const uint32_t low = value & 0xFF;
    return bgra ? t.highBgra[high] | t.lowBgra[low] : t.highRgba[high] | t.lowRgba[low];
}

// Bytes 1 and 3 stay in place, so a fourth byte survives, which is not so for the exchange used on
// rows.
uint32_t SwapRedBlue(uint32_t value) { return (value & 0xFF00FF00) | (value & 0xFF) << 16 | (value >> 16 & 0xFF); }

void Store(uint8_t* destination, uint32_t value) {
    destination[0] = static_cast<uint8_t>(value);
    destination[1] = static_cast<uint8_t>(value >> 8);
    destination[2] = static_cast<uint8_t>(value >> 16);
    destination[3] = static_cast<uint8_t>(value >> 24);
}

// Rows of packed indices, `bits` per pixel, leftmost pixel in the high bits.
void ConvertPackedRow(uint8_t* destination, const uint8_t* source, uint32_t bits, const uint32_t* palette,
                      uint32_t pixels) {
    const uint32_t perByte = 8 / bits;
    const uint32_t mask = (1u << bits) - 1;
    for (uint32_t i = 0; i < pixels; ++i) {
        // The shift falls as i moves right within a byte. With 2 bits, pixel 1 has shift 8 - 2 * 2
        // = 4, so 0b00011011 yields index 1. Unused low bits of the last byte are never looked at.
        const uint32_t shift = 8 - bits * (i % perByte + 1);
        Store(destination + 4 * i, palette[(source[i / perByte] >> shift) & mask]);
    }
}

// Pixels whose conversion is a function of their value alone.
template <typename Convert>
void ConvertEach(uint8_t* destination, const uint8_t* source, uint32_t bytes, uint32_t pixels, Convert convert) {
    for (uint32_t i = 0; i < pixels; ++i, source += bytes, destination += 4) {
        uint32_t value = source[0];
        if (bytes > 1) value |= uint32_t{source[1]} << 8;
        if (bytes > 2) value |= uint32_t{source[2]} << 16;
        if (bytes > 3) value |= uint32_t{source[3]} << 24;
        Store(destination, convert(value));
    }
}

}  // namespace

uint32_t vnce_read_pixel(const uint8_t* bytes, int32_t inputFormat) {
    switch (vnce_bytes_per_pixel(inputFormat)) {
        case 1: return bytes[0];
        case 2: return bytes[0] | uint32_t{bytes[1]} << 8;
        case 3: return bytes[0] | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16;
        case 4: return bytes[0] | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
        default: return 0;
    }
}

uint32_t vnce_convert_pixel(uint32_t value, int32_t inputFormat, int32_t framebufferFormat, const uint32_t* colourMap) {
    // For any other framebuffer format no conversion exists, so a value passes only when both
    // codes are the same.
    if (!vnce_is_framebuffer_format(framebufferFormat)) return inputFormat == framebufferFormat ? value : 0;
    const bool bgra = framebufferFormat == kVnc32BitBGRA;
    switch (inputFormat) {
        // The map is read for indexed formats only. Masking to the low byte keeps the index within
        // its 256 entries.
        case kVnc1BitIndexed:
        case kVnc2BitIndexed:
        case kVnc4BitIndexed:
        case kVnc8BitIndexed:
        case kVnc16BitIndexed: return colourMap[value & 0xFF];
        case kVnc16BitRGB555: return Convert555(value, bgra);
        case kVnc16BitRGB565: return Convert565(value, bgra);
        // A 24-bit value read by vnce_read_pixel has a zero top byte, so it can share the 32-bit
        // cases.
        case kVnc24BitRGB:
        case kVnc32BitRGBA: return bgra ? SwapRedBlue(value) : value;
        case kVnc24BitBGR:
        case kVnc32BitBGRA: return bgra ? value : SwapRedBlue(value);
        default: return 0;
    }
}

void vnce_convert_row(uint8_t* destination, int32_t framebufferFormat, const uint8_t* source, int32_t inputFormat,
                      const uint32_t* palette, uint32_t pixels) {
    if (!vnce_is_framebuffer_format(framebufferFormat)) {
        const uint32_t bits = vnce_bits_per_pixel(inputFormat);
        if (inputFormat == framebufferFormat && bits != kVnceUnknownPixelSize) {
            // Works for packed formats too, since the size is rounded up to whole bytes: nine
            // 1-bit pixels copy 2 bytes.
            std::memcpy(destination, source, vnce_rect_data_size(pixels, 1, bits));
        }
        return;
    }
    const bool bgra = framebufferFormat == kVnc32BitBGRA;
    // The fourth byte is cleared whenever red and blue change places.
    const auto swapped = [](uint32_t v) { return (v & 0x0000FF00) | (v & 0xFF) << 16 | (v >> 16 & 0xFF); };
    switch (inputFormat) {
        case kVnc1BitIndexed: return ConvertPackedRow(destination, source, 1, palette, pixels);
        case kVnc2BitIndexed: return ConvertPackedRow(destination, source, 2, palette, pixels);
        case kVnc4BitIndexed: return ConvertPackedRow(destination, source, 4, palette, pixels);
        case kVnc8BitIndexed:
            return ConvertEach(destination, source, 1, pixels, [palette](uint32_t v) { return palette[v]; });
        case kVnc16BitIndexed:
            return ConvertEach(destination, source, 2, pixels, [palette](uint32_t v) { return palette[v & 0xFF]; });
        case kVnc16BitRGB555:
            return ConvertEach(destination, source, 2, pixels, [bgra](uint32_t v) { return Convert555(v, bgra); });
        case kVnc16BitRGB565:
            return ConvertEach(destination, source, 2, pixels, [bgra](uint32_t v) { return Convert565(v, bgra); });
        case kVnc24BitRGB:
        case kVnc24BitBGR: {
            // True for RGB into BGRA and for BGR into RGBA, the two pairs whose red and blue lie
            // at opposite ends.
            const bool swap = bgra == (inputFormat == kVnc24BitRGB);
            if (swap) return ConvertEach(destination, source, 3, pixels, swapped);
            return ConvertEach(destination, source, 3, pixels, [](uint32_t v) { return v; });
        }
        case kVnc32BitRGBA:
        case kVnc32BitBGRA:
            // Equal formats are copied whole, fourth byte included. The exchange below clears it:
            // 0x44332211 becomes 0x00112233, whereas vnce_convert_pixel gives 0x44112233.
            if (inputFormat == framebufferFormat) {
                std::memcpy(destination, source, size_t{pixels} * 4);
                return;
            }
            return ConvertEach(destination, source, 4, pixels, swapped);
        default: return;
    }
}

void vnce_convert_rows(uint8_t* destination, int32_t framebufferFormat, size_t destinationStride,
                       const uint8_t* source, int32_t inputFormat, size_t sourceStride, const uint32_t* palette,
                       uint32_t width, uint32_t rows) {
    for (uint32_t row = 0; row < rows; ++row) {
        vnce_convert_row(destination + row * destinationStride, framebufferFormat, source + row * sourceStride,
                         inputFormat, palette, width);
    }
}

void vnce_fill_row(uint8_t* destination, int32_t framebufferFormat, uint32_t colour, int32_t inputFormat,
                   const uint32_t* palette, uint32_t pixels) {
    // A stride of 0 is enough because only row 0 is written.
    vnce_fill_rows(destination, framebufferFormat, 0, colour, inputFormat, palette, pixels, 1);
}

void vnce_fill_rows(uint8_t* destination, int32_t framebufferFormat, size_t destinationStride, uint32_t colour,
                    int32_t inputFormat, const uint32_t* palette, uint32_t width, uint32_t rows) {
    // Unlike vnce_convert_row, a fill writes nothing here even if the two formats are equal.
    if (!vnce_is_framebuffer_format(framebufferFormat)) return;
    const uint32_t value = vnce_convert_pixel(colour, inputFormat, framebufferFormat, palette);
    for (uint32_t row = 0; row < rows; ++row) {
        // Bytes between the end of a row and the next stride are left alone.
        uint8_t* pixel = destination + row * destinationStride;
        for (uint32_t i = 0; i < width; ++i, pixel += 4) Store(pixel, value);
    }
}

}  // namespace vopa
