#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vopa {

// The bytes a zlib-based decoder has inflated and not yet decoded. Decoders
// read from the front; the unread rest moves to the start before the next
// inflate, so the buffer never grows.
class VnceScratchBuffer {
public:
    static constexpr size_t kCapacity = size_t{1} << 20;

    // Left unwritten: only the pages an update fills are ever touched.
    VnceScratchBuffer() : bytes_(std::make_unique_for_overwrite<uint8_t[]>(kCapacity)) {}

    const uint8_t* unread() const { return bytes_.get() + read_; }
    size_t unreadSize() const { return write_ - read_; }
    void Consume(size_t count) { read_ += count < unreadSize() ? count : unreadSize(); }
    void Clear() { read_ = write_ = 0; }

    // Moves the unread bytes to the start; the free space follows them.
    void Compact();
    uint8_t* freeSpace() { return bytes_.get() + write_; }
    size_t freeSize() const { return kCapacity - write_; }
    void Produced(size_t count) { write_ += count; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t read_ = 0;
    size_t write_ = 0;
};

}  // namespace vopa
