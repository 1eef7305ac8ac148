/*
 * Opens the folder on the first call of Next and then hands out one entry per call, so
 * constructing an iterator touches no files.
 */
#include "base/files/directory_iterator.h"

#include "base/files/path.h"
#include "platform/directory_reader.h"

namespace vopa {

DirectoryIterator::DirectoryIterator(std::string folder) : folder_(std::move(folder)) {}

// Defined here, where DirectoryReader is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
DirectoryIterator::~DirectoryIterator() = default;

bool DirectoryIterator::Next(std::string& path) {
    if (!reader_) {
        reader_ = platform::DirectoryReader::Open(folder_);
        if (!reader_) return false;
    }
    for (;;) {
        const auto name = reader_->NextName();
        if (!name) return false;
        if (*name == "." || *name == "..") continue;
        path = PathJoin(folder_, *name);
        return true;
    }
}

}  // namespace vopa
