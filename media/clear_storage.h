#pragma once

#include "media/bitmap_storage.h"

namespace vopa {

// Fills the whole picture of `storage` with black: luma and RGB 0, chroma at
// its midpoint (128, 512 for 10-bit, 2048 for 12-bit). NV12, AB30 and
// storages that lack the accessor of their own format are left alone.
void ClearStorage(BitmapStorageInterface& storage);

}  // namespace vopa
