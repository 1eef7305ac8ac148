#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/bitmap_views.h"
#include "media/plane_layout.h"

namespace vopa::testing {

// The bytes of one sample of a plane: {value} in 8-bit planes, Word(value)
// in 16-bit ones, {blue, green, red, alpha} for 32-bit pixels, {u, v} in
// the NV12 chroma plane. One per plane of the format.
using Sample = std::vector<uint8_t>;
using PlaneSamples = std::vector<Sample>;

inline Sample Word(uint16_t value) { return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)}; }

// Calls `visit(sampleBytes, planeSample)` for every sample of each plane that
// covers a pixel of `rect`.
template <typename Visit>
void ForEachSample(BitmapStorageInterface& storage, const Rect& rect, const PlaneSamples& samples, Visit visit) {
    const FormatLayout layout = *LayoutOf(storage.GetPixelFormat());
    const Planes planes = *OwnFormatPlanes(storage);
    for (int plane = 0; plane < layout.planeCount; ++plane) {
        const PlaneLayout& shape = layout.planes[plane];
        const int64_t firstColumn = rect.x >> shape.xShift;
        const int64_t endColumn = shape.Columns(int64_t{rect.x} + rect.width);
        const int64_t firstRow = rect.y >> shape.yShift;
        const int64_t endRow = shape.Rows(int64_t{rect.y} + rect.height);
        for (int64_t row = firstRow; row < endRow; ++row) {
            for (int64_t column = firstColumn; column < endColumn; ++column) {
                visit(planes.data[plane] + row * planes.stride[plane] + column * shape.bytesPerSample, samples[plane]);
            }
        }
    }
}

inline void FillRect(BitmapStorageInterface& storage, const Rect& rect, const PlaneSamples& samples) {
    ForEachSample(storage, rect, samples,
                  [](uint8_t* bytes, const Sample& sample) { std::memcpy(bytes, sample.data(), sample.size()); });
}

inline void Fill(BitmapStorageInterface& storage, const PlaneSamples& samples) {
    const Size size = storage.GetSize();
    FillRect(storage, {0, 0, size.width, size.height}, samples);
}

// Fills every plane with values that change along rows and columns (and
// between planes), so that a conversion that moves, drops or swaps samples
// shows. 16-bit samples stay within 10 bits.
inline void FillPattern(BitmapStorageInterface& storage) {
    const PixelFormat format = storage.GetPixelFormat();
    const FormatLayout layout = *LayoutOf(format);
    const Planes planes = *OwnFormatPlanes(storage);
    const Size size = storage.GetSize();
    const bool wide = format == PixelFormat::kI42010bit || format == PixelFormat::kI44410bit ||
                      format == PixelFormat::kI44412bit;
    for (int plane = 0; plane < layout.planeCount; ++plane) {
        const PlaneLayout& shape = layout.planes[plane];
        for (int64_t row = 0; row < shape.Rows(size.height); ++row) {
            uint8_t* bytes = planes.data[plane] + row * planes.stride[plane];
            for (int64_t at = 0; at < shape.RowBytes(size.width); at += wide ? 2 : 1) {
                const int value = static_cast<int>(at * 7 + row * 3 + plane * 61);
                if (wide) {
                    const Sample word = Word(static_cast<uint16_t>(value * 4 & 0x3FF));
                    bytes[at] = word[0];
                    bytes[at + 1] = word[1];
                } else {
                    bytes[at] = static_cast<uint8_t>(value);
                }
            }
        }
    }
}

// The first sample of `rect` that differs from its plane's sample by more
// than `tolerance` in any byte (of 8-bit samples) or value (of 16-bit
// ones), as text; empty when there is none.
inline std::string FirstMismatch(BitmapStorageInterface& storage, const Rect& rect, const PlaneSamples& samples,
                                 int tolerance = 0) {
    std::string mismatch;
    ForEachSample(storage, rect, samples, [&](uint8_t* bytes, const Sample& sample) {
        if (!mismatch.empty()) return;
        const bool wide = sample.size() == 2 && storage.GetPixelFormat() != PixelFormat::kNV12;
        for (size_t i = 0; i < sample.size(); i += wide ? 2 : 1) {
            const int actual = wide ? bytes[i] | bytes[i + 1] << 8 : bytes[i];
            const int expected = wide ? sample[i] | sample[i + 1] << 8 : sample[i];
            if (std::abs(actual - expected) > tolerance) {
                mismatch = "sample byte " + std::to_string(i) + " is " + std::to_string(actual) + ", not " +
                           std::to_string(expected);
                return;
            }
        }
    });
    return mismatch;
}

}  // namespace vopa::testing
