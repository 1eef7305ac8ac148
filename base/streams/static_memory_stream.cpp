/*
 * Reads and writes one fixed region through a read position and a count of filled bytes behind it;
 * their sum stays within the region's size.
 */
#include "base/streams/static_memory_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vopa {

void StaticMemoryStream::FreeDeleter::operator()(uint8_t* block) const { std::free(block); }

StaticMemoryStream::StaticMemoryStream(void* buffer, uint64_t size)
    : view_(static_cast<const uint8_t*>(buffer)), writable_(static_cast<uint8_t*>(buffer)), size_(size) {}

StaticMemoryStream::StaticMemoryStream(std::string_view bytes)
    : view_(reinterpret_cast<const uint8_t*>(bytes.data())), size_(bytes.size()) {}

void StaticMemoryStream::Attach(void* buffer, uint64_t size, bool owns) {
    // Frees the block owned so far, so the new buffer must not be that same block.
    owned_.reset(owns ? static_cast<uint8_t*>(buffer) : nullptr);
    view_ = static_cast<const uint8_t*>(buffer);
    writable_ = static_cast<uint8_t*>(buffer);
    size_ = size;
    readPosition_ = 0;
    fillCount_ = 0;
}

bool StaticMemoryStream::Write(const void* data, uint64_t length) {
    if (length == 0) return true;
    // A read-only view has no room, so only empty writes succeed.
    const uint64_t room = writable_ ? size_ - readPosition_ - fillCount_ : 0;
    if (room < length) return false;
    std::memcpy(writable_ + readPosition_ + fillCount_, data, length);
    fillCount_ += length;
    return true;
}

void StaticMemoryStream::Consume(uint64_t count) {
    // Comparing with the bytes left avoids overflow when the count is huge.
    readPosition_ = count > size_ - readPosition_ ? size_ : readPosition_ + count;
    // Of ten filled bytes, consuming four leaves six; consuming past them all leaves none.
    fillCount_ = fillCount_ > count ? std::min(fillCount_ - count, size_ - readPosition_) : 0;
}

}  // namespace vopa
