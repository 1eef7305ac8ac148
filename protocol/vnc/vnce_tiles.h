#pragma once

#include <algorithm>
#include <cstdint>

#include "protocol/vnc/vnc_decoder_state.h"

namespace vopa {

// Tiles of `side` pixels over a rectangle, left to right, then top to
// bottom; the last column and row are cut to the rectangle.
inline VnceRect vnce_tile_at(const VnceRect& rect, uint32_t side, uint32_t x, uint32_t y) {
    return {static_cast<uint16_t>(x), static_cast<uint16_t>(y),
            static_cast<uint16_t>(std::min(side, uint32_t{rect.x} + rect.width - x)),
            static_cast<uint16_t>(std::min(side, uint32_t{rect.y} + rect.height - y)), rect.encoding};
}

inline bool vnce_tile_ends_row(const VnceRect& rect, uint32_t side, const VnceRect& tile) {
    return uint32_t{tile.x} + side >= uint32_t{rect.x} + rect.width;
}

// Moves `tile` on to the next tile; false after the last.
inline bool vnce_next_tile(const VnceRect& rect, uint32_t side, VnceRect* tile) {
    if (!vnce_tile_ends_row(rect, side, *tile)) {
        *tile = vnce_tile_at(rect, side, uint32_t{tile->x} + side, tile->y);
        return true;
    }
    const uint32_t nextY = uint32_t{tile->y} + side;
    if (nextY >= uint32_t{rect.y} + rect.height) return false;
    *tile = vnce_tile_at(rect, side, rect.x, nextY);
    return true;
}

}  // namespace vopa
