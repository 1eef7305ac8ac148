#pragma once

#include <cstdint>
#include <string>

#include "base/streams/byte_input_stream.h"
#include "base/streams/byte_output_stream.h"

namespace vopa {

// First in, first out: writes append behind the unread bytes, which stay
// contiguous until they are consumed. Holds at most `maximumSize` unread bytes.
class ByteQueueStream : public ByteOutputStream, public ByteInputStream {
public:
    explicit ByteQueueStream(uint64_t maximumSize);
    ByteQueueStream(const ByteQueueStream&) = delete;
    ByteQueueStream& operator=(const ByteQueueStream&) = delete;
    ~ByteQueueStream() override = default;

    // False, with nothing written, when the unread bytes would pass the maximum.
    bool Write(const void* data, uint64_t length) override;

    using ByteInputStream::Data;
    const uint8_t* Data() override { return reinterpret_cast<const uint8_t*>(bytes_.data()) + readOffset_; }
    uint64_t Available() override { return bytes_.size() - readOffset_; }
    // At most the unread bytes.
    void Consume(uint64_t count) override;

private:
    const uint64_t maximumSize_;
    std::string bytes_;
    uint64_t readOffset_ = 0;
};

}  // namespace vopa
