#pragma once

#include <array>
#include <optional>

#include "media/color_space.h"
#include "media/pixel_format.h"

namespace vopa {

// What the YUV program does to a frame's texture samples:
// rgb = matrix × (sample × scale − offset). The scale brings the samples of
// any bit depth to 0..1, the offset and the matrix follow the media colour
// rule, so the GPU draws what the software conversion makes.
struct YuvColorTransform {
    std::array<float, 9> matrix;  // rows R, G, B; columns Y, U, V
    std::array<float, 3> offset;
    float scale;
};

// Nothing for formats without plane textures.
std::optional<YuvColorTransform> YuvColorTransformFor(PixelFormat format,
                                                      const std::optional<ColorSpaceInfo>& colorspace);

}  // namespace vopa
