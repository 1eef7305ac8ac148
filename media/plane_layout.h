#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "media/pixel_format.h"

namespace vopa {

// One plane of a pixel format: bytes of one sample (a U,V pair in NV12, a
// whole pixel in packed formats) and how far the plane is subsampled.
struct PlaneLayout {
    int bytesPerSample = 1;
    int xShift = 0;  // 1: one sample per two columns
    int yShift = 0;  // 1: one sample per two rows

    int64_t Columns(int64_t width) const { return (width + (int64_t{1} << xShift) - 1) >> xShift; }
    int64_t Rows(int64_t height) const { return (height + (int64_t{1} << yShift) - 1) >> yShift; }
    int64_t RowBytes(int64_t width) const { return bytesPerSample * Columns(width); }
    // Where pixel (x, y) of the picture lies in this plane.
    int64_t Offset(int64_t x, int64_t y, int64_t stride) const {
        return (y >> yShift) * stride + (x >> xShift) * bytesPerSample;
    }
};

struct FormatLayout {
    int planeCount = 0;
    std::array<PlaneLayout, 3> planes{};
};

// The planes of a format, in storage order; nothing for codes outside the
// list of PixelFormat.
std::optional<FormatLayout> LayoutOf(PixelFormat format);

}  // namespace vopa
