#pragma once

#include <array>
#include <optional>

#include "media/color_space.h"
#include "media/pixel_format.h"

namespace vopa {

// What the YUV program does to a frame's texture samples (each 0..1 as the
// texture reads it): rgb = matrix × sample + offset. The bit depth's scale,
// the range's offsets and the colour matrix of the media colour rule are
// folded into these, so the GPU draws what the software conversion makes
// with one multiply-add per sample.
struct YuvColorTransform {
    std::array<float, 9> matrix;  // rows R, G, B; columns Y, U, V
    std::array<float, 3> offset;  // R, G, B
};

// Nothing for formats without plane textures.
std::optional<YuvColorTransform> YuvColorTransformFor(PixelFormat format,
                                                      const std::optional<ColorSpaceInfo>& colorspace);

}  // namespace vopa
