#pragma once

#include <memory>

#include "media/bitmap_buffer.h"

namespace vopa {

// Storages whose pixels live in GPU textures, for the frames an OpenGL
// renderer draws. GUI thread only.
class TextureStoragePool {
public:
    virtual ~TextureStoragePool() = default;

    // A pooled storage of the pixel format of `frame` and the size of its
    // rectangle, holding `frame` as its pending content: its pixels are
    // uploaded when the storage is first drawn. None when the pool cannot
    // hold such a frame.
    virtual std::shared_ptr<BitmapStorageInterface> HoldFrame(const BitmapBuffer& frame) = 0;
};

}  // namespace vopa
