#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/streams/byte_output_stream.h"

namespace vopa {

// A byte stream into a file opened with a C file mode ("w+b"); closed with
// the stream.
class FileOutputStream : public ByteOutputStream {
public:
    FileOutputStream() = default;
    ~FileOutputStream() override;
    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;

    bool Open(const std::string& path, const char* mode);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // True when a file is open and the block was written in one piece.
    bool Write(const void* data, uint64_t length) override;

private:
    std::FILE* file_ = nullptr;
};

}  // namespace vopa
