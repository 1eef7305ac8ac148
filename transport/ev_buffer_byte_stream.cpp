#include "transport/ev_buffer_byte_stream.h"

#include <event2/buffer.h>

#include <algorithm>
#include <cstring>

namespace vopa {

bool EvBufferByteStream::Write(const void* data, uint64_t length) {
    if (length > 0) evbuffer_add(buffer_, data, length);
    return true;
}

const uint8_t* EvBufferByteStream::Data(uint64_t minLength) {
    return evbuffer_pullup(buffer_, static_cast<ev_ssize_t>(minLength));
}

const uint8_t* EvBufferByteStream::Data() { return evbuffer_pullup(buffer_, -1); }

uint64_t EvBufferByteStream::Available() { return evbuffer_get_length(buffer_); }

void EvBufferByteStream::Consume(uint64_t count) {
    evbuffer_drain(buffer_, count);
    const uint64_t position = readPosition();
    SetReadPosition(count < position ? std::min<uint64_t>(position - count, Available()) : 0);
}

int64_t EvBufferByteStream::Find(const char* text) {
    const evbuffer_ptr found = evbuffer_search(buffer_, text, std::strlen(text), nullptr);
    return found.pos;
}

}  // namespace vopa
