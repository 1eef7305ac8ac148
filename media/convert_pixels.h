#pragma once

#include <span>

#include "media/bitmap_buffer.h"

namespace vopa {

// Copies each rectangle (in source storage pixels) from `source` into
// `destination` at the same place moved by `offset`, converting between
// pixel formats where the pair is supported. Each rectangle is first grown
// by the rule of the pair (even origin and size for 4:2:0, whole vector
// blocks for RGB) within the source buffer's rectangle; rectangles whose
// region leaves either storage are skipped. An unsupported pair converts
// nothing and logs that once per call.
//
// YUV to RGB converts with the source's colour space (the default one when
// it has none); RGB to YUV with the destination's, and RGB to 4:4:4 or AB30
// to 16-bit YUV only when the destination has one.
// Whether ConvertPixels converts from `from` to `to` (with the colour
// spaces it asks for).
bool CanConvertPixels(PixelFormat from, PixelFormat to);

void ConvertPixels(BitmapBuffer& destination, const BitmapBuffer& source, std::span<const Rect> rects, Point offset);

}  // namespace vopa
