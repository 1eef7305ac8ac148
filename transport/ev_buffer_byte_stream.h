#pragma once

#include <cstdint>

#include "base/streams/byte_output_stream.h"
#include "base/streams/random_input_stream.h"

struct evbuffer;

namespace vopa {

// Shows one libevent buffer as the system's byte streams. Does not own the
// buffer; the wrapped buffer can be changed with SetBuffer.
class EvBufferByteStream : public ByteOutputStream, public RandomInputStream {
public:
    explicit EvBufferByteStream(evbuffer* buffer) : buffer_(buffer) {}
    EvBufferByteStream(const EvBufferByteStream&) = delete;
    EvBufferByteStream& operator=(const EvBufferByteStream&) = delete;

    bool Write(const void* data, uint64_t length) override;

    const uint8_t* Data(uint64_t minLength) override;
    const uint8_t* Data() override;
    uint64_t Available() override;
    void Consume(uint64_t count) override;
    int64_t Find(const char* text) override;

    void SetBuffer(evbuffer* buffer) { buffer_ = buffer; }

private:
    evbuffer* buffer_;
};

}  // namespace vopa
