#pragma once

#include "media/bitmap_geometry.h"
#include "media/dirty_rect_ring.h"
#include "media/pixel_format.h"
#include "media/plane_access.h"

namespace vopa {

// The pixels of one picture. A storage hands out the accessor of each
// layout it can hold and none for the others; an accessor stays valid while
// the storage lives.
class BitmapStorageInterface {
public:
    virtual ~BitmapStorageInterface() = default;

    // The requested size, not the aligned one.
    virtual Size GetSize() const = 0;
    virtual PixelFormat GetPixelFormat() const = 0;

    virtual I420Buffer* GetI420() { return nullptr; }
    virtual I42010bitBuffer* GetI42010bit() { return nullptr; }
    virtual I42012bitBuffer* GetI42012bit() { return nullptr; }
    virtual I444Buffer* GetI444() { return nullptr; }
    virtual I44410bitBuffer* GetI44410bit() { return nullptr; }
    virtual I44412bitBuffer* GetI44412bit() { return nullptr; }
    virtual ARGB8Buffer* GetARGB8() { return nullptr; }
    virtual NV12Buffer* GetNV12() { return nullptr; }
    virtual AB30Buffer* GetAB30() { return nullptr; }

    // The changed rectangles a capturer reports with the picture; none for
    // storages that are not captured (every change is then unknown).
    virtual DirtyRectRing* GetDirtyRects() { return nullptr; }

    // The storage that really holds the pixels: a wrapping storage returns
    // the one it wraps.
    virtual BitmapStorageInterface* GetUnderlying() { return this; }
};

}  // namespace vopa
