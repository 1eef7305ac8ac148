#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "media/bitmap_buffer.h"
#include "media/bitmap_geometry.h"

namespace vopa {

// One image of the remote mouse pointer: RGBA pixels (format 10, alpha in
// the fourth byte, 0 transparent) with the hotspot that lies at the pointer
// position. The image's scale is the pointer's.
class RDPointer {
public:
    virtual ~RDPointer() = default;

    // A pointer of `size` from `pixels` (size.width * size.height RGBA
    // values, rows packed), else fully transparent; `mask`, when given, sets
    // each pixel's alpha from one bit a pixel, most significant bit first.
    // Empty when the size cannot be stored or `pixels` is too short.
    static std::shared_ptr<RDPointer> Create(Size size, Point hotspot, double scale,
                                             std::span<const uint8_t> pixels = {},
                                             std::span<const uint8_t> mask = {});

    // Alpha 255 where the mask bit is 1 and 0 where it is 0, for the pixels
    // inside both the image and the mask's `width` x `height`; mask rows are
    // (width + 7) / 8 bytes. Rows the mask's bytes do not hold are left alone.
    void ApplyMask(std::span<const uint8_t> mask, int32_t width, int32_t height);

    // Whether the opaque pixels use at most two colours (black-and-white
    // pointers, which vanish on a background of their own colour). False when
    // the pixels cannot be read.
    bool HasAtMostTwoColours() const;

    // Grows the image by one pixel on each side and draws a translucent grey
    // border around the opaque pixels; the hotspot moves with the image.
    void AddOutline();

    Point hotspot;
    BitmapBuffer image;
};

}  // namespace vopa
