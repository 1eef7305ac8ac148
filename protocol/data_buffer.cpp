/*
 * Keeps a private malloc copy of the caller's bytes. Assign empties the buffer before any check,
 * so every early return leaves it empty, including the successful zero-size one.
 */
#include "protocol/data_buffer.h"

#include <cstdlib>
#include <cstring>

bool DataBuffer::Assign(const void* data, size_t size) {
    Clear();
    if (size == 0) return true;
    if (size > kMaxSize || data == nullptr) return false;
    auto* copy = static_cast<uint8_t*>(std::malloc(size));
    if (copy == nullptr) return false;
    std::memcpy(copy, data, size);
    data_ = copy;
    size_ = size;
    ownsData_ = true;
    return true;
}

void DataBuffer::Clear() {
    if (ownsData_) std::free(data_);
    data_ = nullptr;
    size_ = 0;
    ownsData_ = false;
}
