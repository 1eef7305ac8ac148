#include "base/streams/byte_queue_stream.h"

#include <algorithm>

namespace vopa {

ByteQueueStream::ByteQueueStream(uint64_t maximumSize) : maximumSize_(maximumSize) {}

bool ByteQueueStream::Write(const void* data, uint64_t length) {
    if (length > maximumSize_ - Available()) return false;
    // Consumed bytes are dropped only when that moves no more than what stays,
    // so a reader that takes a little at a time costs linear time overall.
    if (readOffset_ > 0 && readOffset_ >= Available()) {
        bytes_.erase(0, readOffset_);
        readOffset_ = 0;
    }
    bytes_.append(static_cast<const char*>(data), length);
    return true;
}

void ByteQueueStream::Consume(uint64_t count) {
    readOffset_ += std::min(count, Available());
    if (readOffset_ == bytes_.size()) {
        bytes_.clear();
        readOffset_ = 0;
    }
}

}  // namespace vopa
