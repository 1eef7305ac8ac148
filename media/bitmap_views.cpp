/*
 * Turns a storage's accessors into plane pointers in two ways. The view makers each ask for one
 * fixed layout and share MakeView, which checks the rectangle and moves the pointers to its
 * corner. OwnFormatPlanes lets the storage's pixel format choose the accessor and returns the
 * planes from their start. Either result holds raw pointers, so the caller must keep the storage
 * alive while using them.
 */
#include "media/bitmap_views.h"

#include "media/plane_layout.h"

namespace vopa {
namespace {

// The sums are taken in 64 bits because x = 2147483647 with width 1 would overflow 32. An empty
// rectangle at the far corner passes: {20, 10, 0, 0} lies within 20x10.
bool Contains(const Size& size, const Rect& rect) {
    return rect.x >= 0 && rect.y >= 0 && rect.width >= 0 && rect.height >= 0 &&
           int64_t{rect.x} + rect.width <= size.width && int64_t{rect.y} + rect.height <= size.height;
}

template <typename View, typename Accessor>
std::optional<View> MakeView(BitmapStorageInterface& storage, const Rect& rect, const Accessor* accessor) {
    // A null accessor means that the storage does not hold this layout; it has to be caught before
    // PlanesOf dereferences it.
    if (!Contains(storage.GetSize(), rect) || !accessor) return std::nullopt;
    Planes planes = PlanesOf(*accessor);
    // Dereferenced without a test, so each view's kFormat must be one that LayoutOf knows.
    const FormatLayout layout = *LayoutOf(View::kFormat);
    for (int plane = 0; plane < layout.planeCount; ++plane) {
        // Offset counts in bytes. Pixel (3, 5) of an I420 storage moves luma by 5 strides and 3
        // bytes, and each chroma plane by 2 strides and 1 byte.
        planes.data[plane] += layout.planes[plane].Offset(rect.x, rect.y, planes.stride[plane]);
    }
    return View(planes);
}

template <typename Accessor>
std::optional<Planes> PlanesIfAny(const Accessor* accessor) {
    if (!accessor) return std::nullopt;
    return PlanesOf(*accessor);
}

}  // namespace

std::optional<I420Access> MakeI420Access(BitmapStorageInterface& storage, const Rect& rect) {
    return MakeView<I420Access>(storage, rect, storage.GetI420());
}

std::optional<I42010bitAccess> MakeI42010bitAccess(BitmapStorageInterface& storage, const Rect& rect) {
    return MakeView<I42010bitAccess>(storage, rect, storage.GetI42010bit());
}

std::optional<I444Access> MakeI444Access(BitmapStorageInterface& storage, const Rect& rect) {
    return MakeView<I444Access>(storage, rect, storage.GetI444());
}

std::optional<I44410bitAccess> MakeI44410bitAccess(BitmapStorageInterface& storage, const Rect& rect) {
    return MakeView<I44410bitAccess>(storage, rect, storage.GetI44410bit());
}

std::optional<I44412bitAccess> MakeI44412bitAccess(BitmapStorageInterface& storage, const Rect& rect) {
    return MakeView<I44412bitAccess>(storage, rect, storage.GetI44412bit());
}

std::optional<ARGB8Access> MakeARGB8Access(BitmapStorageInterface& storage, const Rect& rect) {
    return MakeView<ARGB8Access>(storage, rect, storage.GetARGB8());
}

std::optional<AB30Access> MakeAB30Access(BitmapStorageInterface& storage, const Rect& rect) {
    return MakeView<AB30Access>(storage, rect, storage.GetAB30());
}

std::optional<NV12Access> MakeNV12Access(BitmapStorageInterface& storage, const Rect& rect) {
    return MakeView<NV12Access>(storage, rect, storage.GetNV12());
}

std::optional<Planes> OwnFormatPlanes(BitmapStorageInterface& storage) {
    switch (storage.GetPixelFormat()) {
        case PixelFormat::k32BitRGBA:
        // Both orders share one accessor, and the planes do not tell them apart; a caller that
        // cares has to look at GetPixelFormat.
        case PixelFormat::k32BitBGRA: return PlanesIfAny(storage.GetARGB8());
        case PixelFormat::kI420: return PlanesIfAny(storage.GetI420());
        case PixelFormat::kNV12: return PlanesIfAny(storage.GetNV12());
        case PixelFormat::kI444: return PlanesIfAny(storage.GetI444());
        case PixelFormat::kI44410bit: return PlanesIfAny(storage.GetI44410bit());
        case PixelFormat::kI42010bit: return PlanesIfAny(storage.GetI42010bit());
        case PixelFormat::kI42012bit: return PlanesIfAny(storage.GetI42012bit());
        case PixelFormat::kI44412bit: return PlanesIfAny(storage.GetI44412bit());
        case PixelFormat::kAB30: return PlanesIfAny(storage.GetAB30());
    }
    // Reached only by a value that matches no case. Without a default label, compilers can warn
    // when a new enumerator is not handled above.
    return std::nullopt;
}

}  // namespace vopa
