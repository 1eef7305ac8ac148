#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/streams/byte_input_stream.h"
#include "base/streams/byte_output_stream.h"

namespace vopa {

// A stream over one fixed region of memory. The read face shows everything
// from the read position to the end of the region; the output face fills the
// region from the read position on, over what it held.
class StaticMemoryStream : public ByteOutputStream, public ByteInputStream {
public:
    // Views `size` bytes at `buffer` for reading and writing; does not own them.
    StaticMemoryStream(void* buffer, uint64_t size);
    // Views bytes that must not change: reading only, every write is refused.
    explicit StaticMemoryStream(std::string_view bytes);
    StaticMemoryStream(const StaticMemoryStream&) = delete;
    StaticMemoryStream& operator=(const StaticMemoryStream&) = delete;
    ~StaticMemoryStream() override = default;

    // Switches to a new writable region, releasing the current one if owned.
    // With `owns` the stream frees `buffer` (a block from malloc) when it is
    // destroyed or attached again.
    void Attach(void* buffer, uint64_t size, bool owns);

    bool Write(const void* data, uint64_t length) override;

    using ByteInputStream::Data;
    const uint8_t* Data() override { return view_ + readPosition_; }
    uint64_t Available() override { return size_ - readPosition_; }
    void Consume(uint64_t count) override;

    // Bytes written through the output face that lie after the read position.
    uint64_t fillCount() const { return fillCount_; }

private:
    struct FreeDeleter {
        void operator()(uint8_t* block) const;
    };

    uint64_t fillCount_ = 0;
    uint64_t readPosition_ = 0;
    const uint8_t* view_ = nullptr;
    uint8_t* writable_ = nullptr;  // null for a read-only view
    uint64_t size_ = 0;
    std::unique_ptr<uint8_t, FreeDeleter> owned_;
};

}  // namespace vopa
