#pragma once

#include <cstdint>

#include "media/bitmap_geometry.h"

namespace vopa {

// The part of `rect` inside `bounds`; an empty width or height when they do
// not meet.
Rect ClipRectToBounds(const Rect& rect, const Rect& bounds);

// Grows `rect` to an even origin and even size, so that 4:2:0 chroma is
// converted whole, then clips it to `bounds`.
Rect AlignRectToEven(const Rect& rect, const Rect& bounds);

// Widens `rect` to a multiple of `multiple` pixels so that vector loops run
// without a scalar tail; at the right edge of `bounds` it slides left
// instead of shrinking. Then clips it to `bounds`. `multiple` is positive.
Rect WidenRectToMultiple(const Rect& rect, int32_t multiple, const Rect& bounds);

}  // namespace vopa
