#pragma once

#include <cstdint>

namespace vopa {

// Bytes a filter appends to: one heap block that grows and never shrinks.
class FilterBuffer {
public:
    FilterBuffer() = default;
    FilterBuffer(const FilterBuffer&) = delete;
    FilterBuffer& operator=(const FilterBuffer&) = delete;
    ~FilterBuffer();

    uint8_t* data() { return data_; }
    uint64_t size() const { return size_; }
    uint64_t capacity() const { return capacity_; }

    // Grows the block to hold at least `capacity` bytes; false, with the
    // buffer unchanged, when memory runs out.
    bool Reserve(uint64_t capacity);
    // At most the capacity.
    void SetSize(uint64_t size);
    bool Append(const void* bytes, uint64_t length);
    // Drops the first `count` bytes, moving the rest to the front.
    void EraseFront(uint64_t count);

private:
    uint8_t* data_ = nullptr;
    uint64_t capacity_ = 0;
    uint64_t size_ = 0;
};

}  // namespace vopa
