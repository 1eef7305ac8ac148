#pragma once

namespace vopa {

class ByteInputStream;
class ByteOutputStream;

// A stage of the control stream: it writes to an output stream and takes
// the bytes that arrived from the stage before it.
class ByteStreamIOInterface {
public:
    virtual ~ByteStreamIOInterface() = default;
    // May be null.
    virtual void SetOutputStream(ByteOutputStream* stream) = 0;
    // Reads what it can and leaves the rest in `input`; false when the stream
    // cannot go on and the session must end.
    virtual bool Consume(ByteInputStream& input) = 0;
};

}  // namespace vopa
