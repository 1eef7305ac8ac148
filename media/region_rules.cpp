/*
 * Treats a rectangle as two independent spans, horizontal and vertical, in 64-bit arithmetic so
 * that sums of 32-bit values cannot overflow. Growing comes first and clipping last, so at the
 * bounds a result can lose its even size or its multiple.
 */
#include "media/region_rules.h"

#include <algorithm>

namespace vopa {
namespace {

struct Span {
    int64_t start;
    int64_t length;
};

// {95, 10} in {0, 100} gives {95, 5}. A span past the end keeps its start with length 0; one
// before the bounds moves to their start, also with length 0.
Span Clip(Span span, Span bounds) {
    const int64_t start = std::max(span.start, bounds.start);
    const int64_t length = std::max<int64_t>(
        0, std::min(std::max<int64_t>(0, span.start + span.length - start), bounds.start + bounds.length - start));
    return {start, length};
}

Span AlignToEven(Span span) {
    // 1 for negative odd starts too. {3, 4} becomes {2, 6}, and {-3, 2} becomes {-4, 4}.
    const int64_t odd = span.start & 1;
    return {span.start - odd, (span.length + odd + 1) & ~int64_t{1}};
}

Rect ToRect(Span horizontal, Span vertical) {
    return {static_cast<int32_t>(horizontal.start), static_cast<int32_t>(vertical.start),
            static_cast<int32_t>(horizontal.length), static_cast<int32_t>(vertical.length)};
}

Span Horizontal(const Rect& rect) { return {rect.x, rect.width}; }
Span Vertical(const Rect& rect) { return {rect.y, rect.height}; }

}  // namespace

Rect ClipRectToBounds(const Rect& rect, const Rect& bounds) {
    return ToRect(Clip(Horizontal(rect), Horizontal(bounds)), Clip(Vertical(rect), Vertical(bounds)));
}

Rect AlignRectToEven(const Rect& rect, const Rect& bounds) {
    return ToRect(Clip(AlignToEven(Horizontal(rect)), Horizontal(bounds)),
                  Clip(AlignToEven(Vertical(rect)), Vertical(bounds)));
}

Rect WidenRectToMultiple(const Rect& rect, int32_t multiple, const Rect& bounds) {
    // Width 10 by 16: 25 - 25 % 16 = 16. Width 0 stays 0.
    const int64_t roundedUp = int64_t{rect.width} + multiple - 1;
    const int64_t width = roundedUp - roundedUp % multiple;
    int64_t x = rect.x;
    const int64_t right = int64_t{bounds.x} + bounds.width;
    // If the bounds are narrower than the new width, x lands left of them and Clip cuts the span
    // to the full bounds.
    if (x + width > right) x = right - width;
    return ToRect(Clip({x, width}, Horizontal(bounds)), Clip(Vertical(rect), Vertical(bounds)));
}

}  // namespace vopa
