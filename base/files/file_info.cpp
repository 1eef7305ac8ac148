/*
 * Reads the status of single files and lists those in a folder that match a prefix and an
 * extension. ListFiles filters by name first and calls FromPath only for the matches, so other
 * entries cost no status read.
 */
#include "base/files/file_info.h"

#include "base/files/directory_iterator.h"
#include "base/files/path.h"
#include "base/strings/string_util.h"
#include "platform/file_system.h"

namespace vopa {
bool FileInfo::FromPath(const std::string& path, FileInfo& out) {
    const auto status = platform::StatPath(path);
    if (!status) return false;
    // Assigned only after the status was read, which keeps `out` intact on failure.
    out = {FileBaseName(path), status->size, TimeVal{status->modifiedSeconds, 0}, TimeVal{status->accessedSeconds, 0}};
    return true;
}

std::vector<FileInfo> ListFiles(const std::string& folder, const std::string& prefix,
                                const std::string& extension) {
    const std::string lowerPrefix = ToLower(prefix);
    const std::string lowerExtension = ToLower(extension);
    std::vector<FileInfo> files;
    DirectoryIterator iterator(folder);
    for (std::string path; iterator.Next(path);) {
        const std::string lowerName = ToLower(FileBaseName(path));
        if (!lowerName.starts_with(lowerPrefix) || !lowerName.ends_with(lowerExtension)) continue;
        FileInfo file;
        // An entry can vanish between being listed and being read; it is then simply left out.
        if (FileInfo::FromPath(path, file)) files.push_back(std::move(file));
    }
    return files;
}

}  // namespace vopa
