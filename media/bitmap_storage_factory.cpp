/*
 * Forwards format, size and alignment unchanged to AllocatedMemoryBackedFrame::Create, so that
 * function alone decides which formats can be made.
 */
#include "media/bitmap_storage_factory.h"

#include "media/allocated_memory_backed_frame.h"

namespace vopa {

std::shared_ptr<BitmapStorageInterface> CPUMemoryBitmapStorageFactory::Create(PixelFormat format, Size size,
                                                                              BitmapAlign align) {
    return AllocatedMemoryBackedFrame::Create(format, size, align);
}

}  // namespace vopa
