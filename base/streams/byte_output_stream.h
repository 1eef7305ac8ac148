#pragma once

#include <cstdint>

namespace vopa {

// Something bytes are written to: a memory buffer, a socket buffer, a file.
class ByteOutputStream {
public:
    virtual ~ByteOutputStream() = default;

    // Appends `length` bytes; false when they do not fit, and then nothing
    // is written.
    virtual bool Write(const void* data, uint64_t length) = 0;
};

}  // namespace vopa
