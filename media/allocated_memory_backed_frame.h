#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "media/single_accessor_storage.h"

namespace vopa {

// A storage that owns one aligned block holding all its planes, one after
// the other.
class AllocatedMemoryBackedFrame final
    : public SingleAccessorStorage<I420Access, ARGB8Access, AB30Access, NV12Access, I444Access, I42010bitAccess,
                                   I44410bitAccess, I44412bitAccess> {
public:
    struct AlignedDelete {
        std::size_t alignment = 1;
        void operator()(uint8_t* block) const;
    };
    using Block = std::unique_ptr<uint8_t[], AlignedDelete>;

    // A storage of `format` and `size`, rows padded to `align.stride` pixels
    // and rows added up to a multiple of `align.height`. Empty for formats
    // it cannot hold (19 among them), negative sizes, alignments that are
    // not powers of two, and failed allocations.
    static std::shared_ptr<AllocatedMemoryBackedFrame> Create(PixelFormat format, Size size, BitmapAlign align);

    // The accessor of `format` over `planes`; none for formats this storage
    // cannot hold.
    static std::optional<Accessor> AccessorFor(PixelFormat format, const Planes& planes);

    AllocatedMemoryBackedFrame(Block block, Size size, PixelFormat format, const Accessor& accessor);

private:
    Block block_;
};

}  // namespace vopa
