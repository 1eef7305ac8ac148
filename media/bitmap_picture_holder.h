#pragma once

#include "media/bitmap_buffer.h"

namespace vopa {

// Implemented by the video engine's frame buffers that carry one of our
// pictures, so that code which only knows the engine's buffer type can
// find the picture without knowing who made the buffer.
class BitmapPictureHolder {
public:
    virtual ~BitmapPictureHolder() = default;
    virtual const BitmapBuffer& picture() const = 0;
};

}  // namespace vopa
