#pragma once

#include <array>
#include <cstddef>

#include "media/bitmap_geometry.h"

namespace vopa {

// The rectangles one input pass changed, merged while merging costs no
// more area than it adds; it only decides when a frame goes out.
class VncDirtyRects {
public:
    static constexpr size_t kCapacity = 256;

    // Adds `rect`; true when the list was full and was emptied first, so
    // that the frame so far is due.
    bool Add(const Rect& rect);
    void Clear() { count_ = 0; }
    size_t count() const { return count_; }
    const Rect& operator[](size_t index) const { return rects_[index]; }

private:
    std::array<Rect, kCapacity> rects_{};
    size_t count_ = 0;
};

}  // namespace vopa
