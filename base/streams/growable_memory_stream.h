#pragma once

#include <cstdint>
#include <memory>

#include "base/streams/byte_input_stream.h"
#include "base/streams/byte_output_stream.h"

namespace vopa {

// A stream that collects what is written into one heap block of exactly the
// written size, up to a maximum. The read face always shows the whole
// content from its first byte; consuming does nothing.
class GrowableMemoryStream : public ByteOutputStream, public ByteInputStream {
public:
    explicit GrowableMemoryStream(uint64_t maximumSize);
    GrowableMemoryStream(const GrowableMemoryStream&) = delete;
    GrowableMemoryStream& operator=(const GrowableMemoryStream&) = delete;
    ~GrowableMemoryStream() override = default;

    // False, with the stream unchanged, when the content would exceed the
    // maximum size. False, with the stream emptied, when memory runs out.
    bool Write(const void* data, uint64_t length) override;

    using ByteInputStream::Data;
    const uint8_t* Data() override { return buffer_.get(); }
    uint64_t Available() override { return allocatedSize_; }
    void Consume(uint64_t /*count*/) override {}

    uint64_t maximumSize() const { return maximumSize_; }

private:
    struct FreeDeleter {
        void operator()(uint8_t* block) const;
    };

    uint64_t writtenSize_ = 0;
    const uint64_t maximumSize_;
    std::unique_ptr<uint8_t, FreeDeleter> buffer_;
    uint64_t allocatedSize_ = 0;
};

}  // namespace vopa
