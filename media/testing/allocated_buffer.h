#pragma once

#include "media/allocated_memory_backed_frame.h"
#include "media/bitmap_buffer.h"

namespace vopa::testing {

// A buffer over a new process-memory storage without alignment.
inline BitmapBuffer AllocatedBuffer(PixelFormat format, Size size) {
    return BitmapBuffer(AllocatedMemoryBackedFrame::Create(format, size, {}));
}

}  // namespace vopa::testing
