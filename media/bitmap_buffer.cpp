/*
 * Keeps a picture's storage and rectangle in step and formats the picture as text; the constructor
 * goes through SetStorage, so a new buffer follows the same rectangle rules as a later
 * replacement.
 */
#include "media/bitmap_buffer.h"

#include <fmt/format.h>

#include <utility>

namespace vopa {

BitmapBuffer::BitmapBuffer(std::shared_ptr<BitmapStorageInterface> storage, std::optional<Rect> rect) {
    SetStorage(std::move(storage), rect);
}

void BitmapBuffer::SetStorage(std::shared_ptr<BitmapStorageInterface> storage, std::optional<Rect> newRect) {
    storage_ = std::move(storage);
    // Tested before newRect, so a rectangle given together with a null storage is dropped.
    if (!storage_) {
        rect = {};
    } else if (newRect) {
        rect = *newRect;
    } else {
        const Size size = storage_->GetSize();
        rect = {0, 0, size.width, size.height};
    }
}

std::string BitmapBuffer::ToString() const {
    return fmt::format("(size:(w:{}, h:{}),scale:{:.2f},pf:{},colorspace:{})", rect.width, rect.height, scale,
                       storage_ ? PixelFormatName(storage_->GetPixelFormat()) : "none",
                       colorspace ? ColorSpaceInfoToString(*colorspace) : "none");
}

std::ostream& operator<<(std::ostream& out, const BitmapBuffer& buffer) { return out << buffer.ToString(); }

}  // namespace vopa
