#pragma once

#include <cstdint>

#include "base/streams/byte_input_stream.h"

namespace vopa {

// An input stream that also keeps a read position into its readable bytes,
// for readers that look ahead before they consume.
class RandomInputStream : public ByteInputStream {
public:
    uint64_t readPosition() const { return readPosition_; }
    void SetReadPosition(uint64_t position) { readPosition_ = position; }

private:
    uint64_t readPosition_ = 0;
};

}  // namespace vopa
