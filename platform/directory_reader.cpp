/*
 * Wraps opendir and readdir in an owning object that hands out one name per call.
 */
#include "platform/directory_reader.h"

namespace vopa::platform {

std::unique_ptr<DirectoryReader> DirectoryReader::Open(const std::string& folder) {
    DIR* directory = opendir(folder.c_str());
    if (!directory) return nullptr;
    return std::unique_ptr<DirectoryReader>(new DirectoryReader(directory));
}

std::optional<std::string> DirectoryReader::NextName() {
    const dirent* entry = readdir(directory_.get());
    if (!entry) return std::nullopt;
    // Copied because the next readdir on this stream may overwrite the entry.
    return std::string(entry->d_name);
}

}  // namespace vopa::platform
