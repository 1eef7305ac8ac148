/*
 * Turns the dirty rectangles of a frame into a map with one byte per 16x16 block. Update notes the
 * ring's head and count, then either refits the map or applies the rectangles in order, and
 * finally consumes them. Blocks activated by one frame stay active in the next until Fill or a
 * resize overwrites them.
 */
#include "media/encoder/encoder_active_map.h"

#include <algorithm>
#include <string>

#include "base/logging/log.h"
#include "media/bitmap_storage.h"

namespace vopa {
namespace {

template <typename R>
std::string RectText(const R& rect) {
    return fmt::format("(x:{}, y:{}, w:{}, h:{})", rect.x, rect.y, rect.width, rect.height);
}

}  // namespace

EncoderActiveMap::EncoderActiveMap(const std::shared_ptr<LogComponent>& parentLog)
    : amapLog_(parentLog->CreateChild("rtc_venc_amap")), drectLog_(parentLog->CreateChild("rtc_venc_drect")) {}

void EncoderActiveMap::Fill(uint8_t value) { std::fill(map_.begin(), map_.end(), value); }

void EncoderActiveMap::Resize(int32_t cols, int32_t rows) {
    // Old entries are replaced as well, because their offsets were computed with the former column
    // count.
    map_.assign(static_cast<size_t>(cols) * static_cast<size_t>(rows), 1);
    cols_ = cols;
    rows_ = rows;
}

// A rectangle is taken whole or not at all, never clipped: with 120 columns, x 119 and width 2 end
// at 121 and fail.
bool EncoderActiveMap::Fits(const Blocks& blocks) const {
    return blocks.x >= 0 && blocks.y >= 0 && blocks.width > 0 && blocks.height > 0 &&
           blocks.x + blocks.width <= cols_ && blocks.y + blocks.height <= rows_;
}

// Writes without bounds checks, so the blocks must have passed Fits.
void EncoderActiveMap::Activate(const Blocks& blocks) {
    for (int64_t row = blocks.y; row < blocks.y + blocks.height; ++row) {
        uint8_t* start = map_.data() + row * cols_ + blocks.x;
        std::fill(start, start + blocks.width, 1);
    }
}

bool EncoderActiveMap::Update(BitmapStorageInterface& storage) {
    const Size size = storage.GetSize();
    // Rounds up, so that a partial block at the edge gets an entry: a height of 1080 gives 1095 /
    // 16 = 68 rows.
    const int32_t cols = (size.width + kBlockSize - 1) / kBlockSize;
    const int32_t rows = (size.height + kBlockSize - 1) / kBlockSize;
    DirtyRectRing* ring = storage.GetDirtyRects();
    const uint32_t head = ring ? ring->head() : 0;
    // Beyond kCapacity two counts share a slot, so reading further would meet the same entries
    // again.
    const uint32_t count = ring ? std::min(ring->Pending(), DirtyRectRing::kCapacity) : 0;

    const bool resized = cols != cols_ || rows != rows_;
    if (resized) {
        Resize(cols, rows);
    } else {
        // 64-bit sums: a capturer's rectangle near the int32 limits must not overflow.
        const auto toBlocks = [](const Rect& rect) {
            // The near edges round down and the far edges up. For x 15 and width 2, x becomes 0
            // and the far edge 32 / 16 = 2, so the width is 2 blocks.
            Blocks blocks{rect.x / kBlockSize, rect.y / kBlockSize, 0, 0};
            blocks.width = (int64_t{rect.x} + rect.width + kBlockSize - 1) / kBlockSize - blocks.x;
            blocks.height = (int64_t{rect.y} + rect.height + kBlockSize - 1) / kBlockSize - blocks.y;
            return blocks;
        };
        for (uint32_t i = 0; i < count; ++i) {
            const Rect& rect = ring->At(head + i);
            const Blocks blocks = toBlocks(rect);
            VOPA_LOG_TRACE(drectLog_, "Dirty Rect: {} -> activemap: {}", RectText(rect), RectText(blocks));
            if (!Fits(blocks)) continue;
            if (i + 1 < count) {
                // A capturer reporting a growing rectangle: the next one covers
                // this one. Only a next one that is applied may stand in for it.
                const Blocks next = toBlocks(ring->At(head + i + 1));
                if (Fits(next) && next.x <= blocks.x && next.y <= blocks.y &&
                    next.x + next.width >= blocks.x + blocks.width &&
                    next.y + next.height >= blocks.y + blocks.height) {
                    continue;
                }
            }
            Activate(blocks);
        }
    }

    // Consumed after a resize too, when the whole map is active already and the rectangles could
    // add nothing.
    if (ring) {
        // The producer may have gone on meanwhile; beyond one ring's worth
        // the oldest are dropped, so that at most kCapacity stay pending.
        const uint32_t pending = ring->Pending();
        // With 1500 pending and 1024 read, 476 remain and only the 1024 are consumed. With 2500
        // pending, 1476 would remain, so 1476 are consumed and 1024 stay.
        ring->Consume(pending - count <= DirtyRectRing::kCapacity ? count : pending - DirtyRectRing::kCapacity);
    }
    return resized || count != 0;
}

}  // namespace vopa
