/*
 * Collects written bytes in one block that realloc grows to exactly the needed size, so the
 * written and allocated sizes agree after each call.
 */
#include "base/streams/growable_memory_stream.h"

#include <cstdlib>
#include <cstring>

namespace vopa {

void GrowableMemoryStream::FreeDeleter::operator()(uint8_t* block) const { std::free(block); }

GrowableMemoryStream::GrowableMemoryStream(uint64_t maximumSize) : maximumSize_(maximumSize) {}

bool GrowableMemoryStream::Write(const void* data, uint64_t length) {
    if (length == 0) return true;
    // Subtracting avoids overflow: with 2 of 4 bytes written, a length of UINT64_MAX is compared
    // with 2, while the sum would wrap to 1.
    if (length > maximumSize_ - writtenSize_) return false;
    const uint64_t needed = writtenSize_ + length;
    if (needed > allocatedSize_) {
        auto* grown = static_cast<uint8_t*>(std::realloc(buffer_.get(), needed));
        if (grown == nullptr) {
            // Start again from nothing rather than keep a half-grown state.
            buffer_.reset();
            allocatedSize_ = 0;
            writtenSize_ = 0;
            return false;
        }
        (void)buffer_.release();
        // The old pointer was released, not freed, because realloc had already disposed of that
        // block.
        buffer_.reset(grown);
        allocatedSize_ = needed;
    }
    std::memcpy(buffer_.get() + writtenSize_, data, length);
    writtenSize_ = needed;
    return true;
}

}  // namespace vopa
