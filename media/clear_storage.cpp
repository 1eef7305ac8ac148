/*
 * Paints the picture area of a storage black, in place and row by row. ClearStorage gets the fill
 * values and sample width from BlackOf, the plane pointers and strides from OwnFormatPlanes and
 * the plane shapes from LayoutOf, then passes row after row to FillRow. Strides only step between
 * rows, so padding to the right of the picture keeps its content.
 */
#include "media/clear_storage.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "media/bitmap_views.h"
#include "media/plane_layout.h"

namespace vopa {
namespace {

struct Black {
    int sampleBytes = 1;
    uint16_t luma = 0;
    uint16_t chroma = 0;
};

std::optional<Black> BlackOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::k32BitRGBA:
        case PixelFormat::k32BitBGRA: return Black{1, 0, 0};
        case PixelFormat::kI420:
        case PixelFormat::kI444: return Black{1, 0, 128};
        case PixelFormat::kI44410bit:
        case PixelFormat::kI42010bit: return Black{2, 0, 512};
        case PixelFormat::kI42012bit:
        case PixelFormat::kI44412bit: return Black{2, 0, 2048};
        default: return std::nullopt;
    }
}

void FillRow(uint8_t* row, int64_t bytes, int sampleBytes, uint16_t value) {
    if (sampleBytes == 1) {
        std::memset(row, value, static_cast<size_t>(bytes));
    } else {
        // The count is in samples, so 6 bytes make 3 writes. memset would not do here: it repeats
        // the low byte alone, and that is 0 for 512.
        std::fill_n(reinterpret_cast<uint16_t*>(row), bytes / 2, value);
    }
}

}  // namespace

void ClearStorage(BitmapStorageInterface& storage) {
    const PixelFormat format = storage.GetPixelFormat();
    const auto black = BlackOf(format);
    const auto planes = OwnFormatPlanes(storage);
    if (!black || !planes) return;
    const FormatLayout layout = *LayoutOf(format);
    const Size size = storage.GetSize();
    for (int plane = 0; plane < layout.planeCount; ++plane) {
        const PlaneLayout& shape = layout.planes[plane];
        const uint16_t value = plane == 0 ? black->luma : black->chroma;
        for (int64_t row = 0; row < shape.Rows(size.height); ++row) {
            FillRow(planes->data[plane] + row * planes->stride[plane], shape.RowBytes(size.width), black->sampleBytes,
                    value);
        }
    }
}

}  // namespace vopa
