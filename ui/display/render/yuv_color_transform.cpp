/*
 * Builds the matrix and offset that turn a sampled YUV texel into RGB, for the planar formats
 * BitsOf knows; others give no transform. Range expansion, bit depth and the colour matrix are
 * folded into one multiply and one add per channel. The work is done in double and narrowed to
 * float only when stored.
 */
#include "ui/display/render/yuv_color_transform.h"

#include "media/yuv_constants.h"

namespace vopa {
namespace {

std::optional<int> BitsOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::kI420:
        case PixelFormat::kI444: return 8;
        case PixelFormat::kI42010bit:
        case PixelFormat::kI44410bit: return 10;
        case PixelFormat::kI44412bit: return 12;
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<YuvColorTransform> YuvColorTransformFor(PixelFormat format,
                                                      const std::optional<ColorSpaceInfo>& colorspace) {
    const std::optional<int> bits = BitsOf(format);
    if (!bits) return std::nullopt;
    const ColorSpaceInfo colors = ColorSpaceOrDefault(colorspace);
    const bool limited = IsLimitedRange(colors.Range);
    const double largest = (1 << *bits) - 1;
    const double step = 1 << (*bits - 8);  // one 8-bit code in samples of this depth

    // 8-bit textures read code / 255, 16-bit ones word / 65535.
    const double scale = *bits == 8 ? 1.0 : 65535.0 / largest;
    // For limited 10-bit, step is 4 and black sits at 64 / 1023.
    const double lumaOffset = limited ? 16 * step / largest : 0;
    // Neutral chroma is the middle code, 128 / 255 or 512 / 1023, in either range.
    const double chromaOffset = (1 << (*bits - 1)) / largest;
    // Limited 10-bit luma spans 219 * 4 = 876 codes, so the gain is 1023 / 876, about 1.17.
    const double lumaGain = limited ? largest / (219 * step) : 1;
    const double chromaGain = limited ? largest / (224 * step) : 1;

    const auto [kr, kb] = LumaWeightsOf(YuvMatrixFor(colors.Matrix));
    const double kg = 1 - kr - kb;
    // Rows are red, green and blue; columns are Y, Cb and Cr. The green row follows from solving Y
    // = kr R + kg G + kb B for G.
    const double rows[3][3] = {
        {1, 0, 2 * (1 - kr)},
        {1, -2 * kb * (1 - kb) / kg, -2 * kr * (1 - kr) / kg},
        {1, 2 * (1 - kb), 0},
    };
    // rgb = rows × gains × (sample × scale − offsets), multiplied out.
    const double gains[3] = {lumaGain * scale, chromaGain * scale, chromaGain * scale};
    const double offsets[3] = {lumaOffset, chromaOffset, chromaOffset};
    YuvColorTransform transform{};
    for (int row = 0; row < 3; ++row) {
        double offset = 0;
        for (int column = 0; column < 3; ++column) {
            const double weight = rows[row][column] * gains[column];
            transform.matrix[row * 3 + column] = static_cast<float>(weight);
            // The weight already contains scale, so the offset is divided by it to be in raw
            // sample units.
            offset -= weight * offsets[column] / scale;
        }
        transform.offset[row] = static_cast<float>(offset);
    }
    return transform;
}

}  // namespace vopa
