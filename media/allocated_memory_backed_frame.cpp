/*
 * Creates picture storage whose planes share one aligned heap block. Create checks the request,
 * rounds the size up, adds up the plane sizes while noting where each begins, and only then
 * allocates and turns those offsets into pointers. The accessor for the format is built over these
 * pointers and handed to the storage together with the block. A request that fails at any of these
 * checks gives a null pointer.
 */
#include "media/allocated_memory_backed_frame.h"

#include <array>
#include <new>
#include <utility>

#include "media/plane_layout.h"

namespace vopa {
namespace {

// Zero, one and negative requests all mean no alignment. The result is at least 1, which the two
// helpers below depend on.
int64_t AlignmentOf(int32_t requested) { return requested < 2 ? 1 : requested; }

bool IsPowerOfTwo(int64_t value) { return (value & (value - 1)) == 0; }

// Works only for powers of two: 101 at alignment 64 gives (101 + 63) with the low six bits
// cleared, 128.
int64_t RoundUp(int64_t value, int64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

AllocatedMemoryBackedFrame::Block AllocateAligned(uint64_t bytes, int64_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    // A failed allocation yields null here instead of an exception, and Create tests for it. The
    // bytes are left uninitialised.
    void* memory = ::operator new(bytes, std::align_val_t(align), std::nothrow);
    return AllocatedMemoryBackedFrame::Block(static_cast<uint8_t*>(memory),
                                             AllocatedMemoryBackedFrame::AlignedDelete{align});
}

}  // namespace

// Memory from aligned new must be released with the same alignment, so the deleter carries it
// along.
void AllocatedMemoryBackedFrame::AlignedDelete::operator()(uint8_t* block) const {
    ::operator delete(block, std::align_val_t(alignment));
}

// The accessor already points into the block. Moving the owner does not move the bytes, so those
// pointers stay valid.
AllocatedMemoryBackedFrame::AllocatedMemoryBackedFrame(Block block, Size size, PixelFormat format,
                                                       const Accessor& accessor)
    : SingleAccessorStorage(size, format, accessor), block_(std::move(block)) {}

std::optional<AllocatedMemoryBackedFrame::Accessor> AllocatedMemoryBackedFrame::AccessorFor(PixelFormat format,
                                                                                            const Planes& planes) {
    switch (format) {
        case PixelFormat::k32BitRGBA:
        case PixelFormat::k32BitBGRA: return ARGB8Access(planes);
        case PixelFormat::kAB30: return AB30Access(planes);
        case PixelFormat::kI420: return I420Access(planes);
        case PixelFormat::kNV12: return NV12Access(planes);
        case PixelFormat::kI444: return I444Access(planes);
        case PixelFormat::kI44410bit: return I44410bitAccess(planes);
        case PixelFormat::kI44412bit: return I44412bitAccess(planes);
        case PixelFormat::kI42010bit: return I42010bitAccess(planes);
        default: return std::nullopt;
    }
}

std::shared_ptr<AllocatedMemoryBackedFrame> AllocatedMemoryBackedFrame::Create(PixelFormat format, Size size,
                                                                               BitmapAlign align) {
    const auto layout = LayoutOf(format);
    // The accessor is asked for with empty planes just to learn whether the format is supported,
    // before any memory is taken.
    if (!layout || !AccessorFor(format, {}) || size.width < 0 || size.height < 0) return nullptr;
    const int64_t strideAlignment = AlignmentOf(align.stride);
    const int64_t heightAlignment = AlignmentOf(align.height);
    if (!IsPowerOfTwo(strideAlignment) || !IsPowerOfTwo(heightAlignment)) return nullptr;
    // The rounded size shapes the planes only; the storage is still given the size requested.
    const int64_t alignedWidth = RoundUp(size.width, strideAlignment);
    const int64_t alignedHeight = RoundUp(size.height, heightAlignment);

    Planes planes;
    std::array<uint64_t, 3> offsets{};
    uint64_t bytes = 0;
    for (int plane = 0; plane < layout->planeCount; ++plane) {
        const PlaneLayout& shape = layout->planes[plane];
        planes.stride[plane] = shape.RowBytes(alignedWidth);
        uint64_t planeBytes = 0;
        offsets[plane] = bytes;
        // Both the product and the running total are checked, since a wrapped total would allocate
        // a block smaller than its planes.
        if (__builtin_mul_overflow(static_cast<uint64_t>(shape.Rows(alignedHeight)),
                                   static_cast<uint64_t>(planes.stride[plane]), &planeBytes) ||
            __builtin_add_overflow(bytes, planeBytes, &bytes)) {
            return nullptr;
        }
    }
    Block block = AllocateAligned(bytes, strideAlignment);
    // Aligned new returns a non-null pointer even for zero bytes, so an empty picture passes.
    if (!block) return nullptr;
    for (int plane = 0; plane < layout->planeCount; ++plane) planes.data[plane] = block.get() + offsets[plane];
    return std::make_shared<AllocatedMemoryBackedFrame>(std::move(block), size, format, *AccessorFor(format, planes));
}

}  // namespace vopa
