#pragma once

#include <cstddef>
#include <cstdint>

namespace vopa {

// Conversion of server pixels into the framebuffer's 32-bit pixels. Formats
// are VncPixelFormatCode values; palettes are 256 entries already in the
// framebuffer format. A pair of formats outside the conversion table writes
// nothing (rows) or yields 0 (single values), unless the two are equal.

// The little-endian value of one pixel of 1 to 4 bytes; 0 for packed and
// unknown codes.
uint32_t vnce_read_pixel(const uint8_t* bytes, int32_t inputFormat);

// One value: fill colours and palette entries. Indexed values look up their
// low byte in `colourMap`.
uint32_t vnce_convert_pixel(uint32_t value, int32_t inputFormat, int32_t framebufferFormat, const uint32_t* colourMap);

void vnce_convert_row(uint8_t* destination, int32_t framebufferFormat, const uint8_t* source, int32_t inputFormat,
                      const uint32_t* palette, uint32_t pixels);
void vnce_convert_rows(uint8_t* destination, int32_t framebufferFormat, size_t destinationStride,
                       const uint8_t* source, int32_t inputFormat, size_t sourceStride, const uint32_t* palette,
                       uint32_t width, uint32_t rows);

// `colour` is one pixel in the input format, converted once.
void vnce_fill_row(uint8_t* destination, int32_t framebufferFormat, uint32_t colour, int32_t inputFormat,
                   const uint32_t* palette, uint32_t pixels);
void vnce_fill_rows(uint8_t* destination, int32_t framebufferFormat, size_t destinationStride, uint32_t colour,
                    int32_t inputFormat, const uint32_t* palette, uint32_t width, uint32_t rows);

}  // namespace vopa
