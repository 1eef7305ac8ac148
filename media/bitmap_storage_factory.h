#pragma once

#include <memory>

#include "media/bitmap_storage.h"

namespace vopa {

// Makes the storages that decoders write frames into.
class BitmapStorageFactory {
public:
    virtual ~BitmapStorageFactory() = default;
    // A new storage of that format and size; empty when the factory cannot
    // make the format.
    virtual std::shared_ptr<BitmapStorageInterface> Create(PixelFormat format, Size size, BitmapAlign align) = 0;
};

// Storages in process memory (AllocatedMemoryBackedFrame).
class CPUMemoryBitmapStorageFactory final : public BitmapStorageFactory {
public:
    std::shared_ptr<BitmapStorageInterface> Create(PixelFormat format, Size size, BitmapAlign align) override;
};

}  // namespace vopa
