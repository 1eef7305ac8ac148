#pragma once

#include <cstdint>
#include <memory>

#include "media/single_accessor_storage.h"

namespace vopa {

// Describes pixels that someone else owns (a decoder's output planes, an
// image of another component); that memory must outlive the storage.
class ExternalMemoryBackedFrame final
    : public SingleAccessorStorage<I420Access, ARGB8Access, NV12Access, I444Access, AB30Access> {
public:
    using SingleAccessorStorage::SingleAccessorStorage;

    // A 32-bit storage (code 10) over `data`, `stride` bytes a row.
    static std::shared_ptr<ExternalMemoryBackedFrame> Create(int32_t width, int32_t height, uint8_t* data,
                                                             int64_t stride);
};

}  // namespace vopa
