#pragma once

#include <cstdint>
#include <string>

namespace vopa {

// Something bytes are read from. Readers look at the readable bytes in
// place (Data, Available) and drop what they have used (Consume).
class ByteInputStream {
public:
    virtual ~ByteInputStream() = default;

    // The first readable byte, with at least `minLength` bytes contiguous
    // behind it. Streams that always keep their bytes contiguous need not
    // override this.
    virtual const uint8_t* Data(uint64_t minLength);
    virtual const uint8_t* Data() = 0;
    virtual uint64_t Available() = 0;
    virtual void Consume(uint64_t count) = 0;

    // Offset of the first occurrence of `text` that lies wholly within the
    // readable bytes, or -1. The empty text is found at offset 0.
    virtual int64_t Find(const char* text);

    // Reads the bytes before the first `delimiter` into `out` and consumes
    // them together with the delimiter. False, with nothing consumed and
    // `out` untouched, when the delimiter is not there.
    virtual bool ReadUntil(std::string& out, std::string delimiter);

    // Encodes every readable byte as base64 text into `out` and consumes
    // them. On failure the bytes are consumed all the same and `out` is left
    // as it was.
    void ReadAllAsBase64(std::string& out);
};

}  // namespace vopa
