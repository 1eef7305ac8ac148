/*
 * Collects changed rectangles, comparing each new one only with the last stored, so insertion
 * order affects how much is merged.
 */
#include "protocol/vnc/vnc_dirty_rects.h"

#include <algorithm>
#include <cstdint>

namespace vopa {
namespace {

int64_t Area(const Rect& rect) { return int64_t{rect.width} * rect.height; }

Rect Union(const Rect& a, const Rect& b) {
    const int64_t left = std::min(a.x, b.x);
    const int64_t top = std::min(a.y, b.y);
    const int64_t right = std::max(int64_t{a.x} + a.width, int64_t{b.x} + b.width);
    const int64_t bottom = std::max(int64_t{a.y} + a.height, int64_t{b.y} + b.height);
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
            static_cast<int32_t>(bottom - top)};
}

}  // namespace

bool VncDirtyRects::Add(const Rect& rect) {
    const bool wasFull = count_ == kCapacity;
    // Emptying happens before the merge test, so the new rectangle always starts the next list.
    if (wasFull) count_ = 0;
    if (count_ > 0) {
        Rect& last = rects_[count_ - 1];
        const Rect merged = Union(last, rect);
        // Two 10x10 squares side by side merge (200 against 200); touching only at a corner they
        // do not (400 against 200).
        if (Area(merged) <= Area(last) + Area(rect)) {
            last = merged;
            return wasFull;
        }
    }
    rects_[count_++] = rect;
    return wasFull;
}

}  // namespace vopa
