#pragma once

namespace vopa {

class ByteInputStream;
class FilterBuffer;

// A byte filter of the control stream: reads what it can from the input,
// consumes it, and appends the result to the output.
class FilteringStream {
public:
    virtual ~FilteringStream() = default;
    // False when the input cannot be filtered; the stream is then lost.
    virtual bool Filter(ByteInputStream& input, FilterBuffer& output) = 0;
};

}  // namespace vopa
