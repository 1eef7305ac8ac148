/*
 * Writes blocks through a C file handle that the stream owns, flushing each one before reporting
 * success.
 */
#include "base/streams/file_output_stream.h"

namespace vopa {

FileOutputStream::~FileOutputStream() { Close(); }

bool FileOutputStream::Open(const std::string& path, const char* mode) {
    // Opening again must first close the current file, or its handle would leak.
    Close();
    file_ = std::fopen(path.c_str(), mode);
    return file_ != nullptr;
}

void FileOutputStream::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

bool FileOutputStream::Write(const void* data, uint64_t length) {
    if (!file_) return false;
    return std::fwrite(data, 1, length, file_) == length && std::fflush(file_) == 0;
}

}  // namespace vopa
