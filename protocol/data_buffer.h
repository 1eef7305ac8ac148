#pragma once

#include <cstddef>
#include <cstdint>

// Clipboard bytes owned by the buffer, always held by a shared pointer.
class DataBuffer {
public:
    // More than any clipboard transfer of either protocol can carry; a larger
    // copy is refused like one that cannot be allocated.
    static constexpr size_t kMaxSize = 64 * 1024 * 1024;

    DataBuffer() = default;
    DataBuffer(const DataBuffer&) = delete;
    DataBuffer& operator=(const DataBuffer&) = delete;
    ~DataBuffer() { Clear(); }

    // Replaces the contents with a copy of `size` bytes at `data`. On failure
    // (no memory, over kMaxSize) the buffer is left empty and false returned.
    bool Assign(const void* data, size_t size);
    void Clear();

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    bool ownsData_ = false;
};
