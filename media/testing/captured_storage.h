#pragma once

#include <memory>
#include <utility>

#include "media/allocated_memory_backed_frame.h"
#include "media/bitmap_storage.h"
#include "media/dirty_rect_ring.h"

namespace vopa::testing {

// What a capturer hands on: an I420 picture in process memory together with
// the ring of the rectangles that changed.
class CapturedStorage final : public BitmapStorageInterface {
public:
    explicit CapturedStorage(Size size, PixelFormat format = PixelFormat::kI420)
        : pixels_(AllocatedMemoryBackedFrame::Create(format, size, {})) {}

    Size GetSize() const override { return pixels_->GetSize(); }
    PixelFormat GetPixelFormat() const override { return pixels_->GetPixelFormat(); }
    I420Buffer* GetI420() override { return pixels_->GetI420(); }
    ARGB8Buffer* GetARGB8() override { return pixels_->GetARGB8(); }
    DirtyRectRing* GetDirtyRects() override { return &ring_; }
    BitmapStorageInterface* GetUnderlying() override { return pixels_.get(); }

    DirtyRectRing& ring() { return ring_; }

private:
    std::shared_ptr<AllocatedMemoryBackedFrame> pixels_;
    DirtyRectRing ring_;
};

}  // namespace vopa::testing
