/*
 * Lists files by prefix and extension, creates folder chains and translates permission sets into
 * Unix modes. MakeDirectories applies the same translated mode to each folder it makes.
 */
#include "base/file_info.h"

#include "base/directory_iterator.h"
#include "base/string_util.h"
#include "platform/file_system.h"

namespace vopa {
namespace {

// The result points into `path`, so ListFiles copies it into a string before the next entry
// overwrites that path.
std::string_view NameOf(std::string_view path) {
    const auto separator = path.rfind(platform::kPathSeparator);
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace

std::vector<FileInfo> ListFiles(const std::string& folder, const std::string& prefix,
                                const std::string& extension) {
    const std::string lowerPrefix = ToLower(prefix);
    const std::string lowerExtension = ToLower(extension);
    std::vector<FileInfo> files;
    DirectoryIterator iterator(folder);
    for (std::string path; iterator.Next(path);) {
        const std::string name(NameOf(path));
        const std::string lowerName = ToLower(name);
        // The extension is a plain ending with no dot implied: "log" matches "a.log" and also
        // "catalog".
        if (!lowerName.starts_with(lowerPrefix) || !lowerName.ends_with(lowerExtension)) continue;
        const auto status = platform::StatPath(path);
        if (!status) continue;
        files.push_back({name, status->size, TimeVal{status->modifiedSeconds, 0}, TimeVal{status->accessedSeconds, 0}});
    }
    return files;
}

// Works from the far end back: for a missing "a/b/c" it calls itself for "a/b" and then "a", and
// creates them on the way out. The empty path counts as present, which ends the recursion for
// something like "/x", whose parent part is empty.
bool MakeDirectories(const std::string& path, int permissions) {
    if (path.empty()) return true;
    // Whatever already stands at the path decides the result; a file there gives false.
    if (const auto status = platform::StatPath(path)) return status->isDirectory;
    const auto separator = path.rfind(platform::kPathSeparator);
    if (separator != std::string::npos && !MakeDirectories(path.substr(0, separator), permissions)) return false;
    if (platform::MakeDirectory(path, PermissionSetToMode(permissions))) return true;
    // Another process may have made it in the meantime.
    const auto status = platform::StatPath(path);
    return status && status->isDirectory;
}

// Take 47, which is 7 in the lowest group and 5 in the next. The 7 becomes 4|2|1 = 7, shifted by 6
// to 0700; the 5 (read and execute) becomes 4|1 = 5, shifted by 3 to 0050. The result is 0750.
// Bits above the ninth are ignored.
unsigned PermissionSetToMode(int permissions) {
    unsigned mode = 0;
    for (int group = 0; group < 3; ++group) {
        const unsigned bits = static_cast<unsigned>(permissions >> (group * 3)) & 7u;
        const unsigned unixBits = (bits & 1u ? 4u : 0u) | (bits & 2u ? 2u : 0u) | (bits & 4u ? 1u : 0u);
        mode |= unixBits << ((2 - group) * 3);
    }
    return mode;
}

}  // namespace vopa
