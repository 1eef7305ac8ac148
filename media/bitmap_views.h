#pragma once

#include <optional>

#include "media/bitmap_storage.h"

namespace vopa {

// Views of a rectangle of a storage: the accessor's strides with plane
// pointers moved to the rectangle's top-left pixel (chroma of 4:2:0 formats
// at x/2, y/2). Empty when the rectangle leaves the storage or the storage
// lacks that accessor. A view keeps no reference to the storage.
std::optional<I420Access> MakeI420Access(BitmapStorageInterface& storage, const Rect& rect);
std::optional<I42010bitAccess> MakeI42010bitAccess(BitmapStorageInterface& storage, const Rect& rect);
std::optional<I444Access> MakeI444Access(BitmapStorageInterface& storage, const Rect& rect);
std::optional<I44410bitAccess> MakeI44410bitAccess(BitmapStorageInterface& storage, const Rect& rect);
std::optional<I44412bitAccess> MakeI44412bitAccess(BitmapStorageInterface& storage, const Rect& rect);
std::optional<ARGB8Access> MakeARGB8Access(BitmapStorageInterface& storage, const Rect& rect);
std::optional<AB30Access> MakeAB30Access(BitmapStorageInterface& storage, const Rect& rect);
std::optional<NV12Access> MakeNV12Access(BitmapStorageInterface& storage, const Rect& rect);

// The planes of the accessor that belongs to the storage's own pixel format;
// none when the storage does not hand it out.
std::optional<Planes> OwnFormatPlanes(BitmapStorageInterface& storage);

}  // namespace vopa
