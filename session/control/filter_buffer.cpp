/*
 * Keeps a byte block that realloc enlarges to exactly the capacity asked for, so callers that
 * append in many steps choose their own growth.
 */
#include "session/control/filter_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vopa {

FilterBuffer::~FilterBuffer() { std::free(data_); }

bool FilterBuffer::Reserve(uint64_t capacity) {
    if (capacity <= capacity_) return true;
    auto* grown = static_cast<uint8_t*>(std::realloc(data_, capacity));
    if (!grown) return false;
    // A failed realloc leaves the old block valid, so the pointer changes only after the check.
    data_ = grown;
    capacity_ = capacity;
    return true;
}

void FilterBuffer::SetSize(uint64_t size) { size_ = std::min(size, capacity_); }

bool FilterBuffer::Append(const void* bytes, uint64_t length) {
    if (length == 0) return true;
    if (!Reserve(size_ + length)) return false;
    std::memcpy(data_ + size_, bytes, length);
    size_ += length;
    return true;
}

void FilterBuffer::EraseFront(uint64_t count) {
    count = std::min(count, size_);
    if (count == 0) return;
    // The ranges may overlap, which memcpy does not allow.
    std::memmove(data_, data_ + count, size_ - count);
    size_ -= count;
}

}  // namespace vopa
