/*
 * Handles paths as plain text, without asking the file system.
 */
#include "base/files/path.h"

#include "platform/file_system.h"

namespace vopa {

std::string PathJoin(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    path.push_back(platform::kPathSeparator);
    path.append(name);
    return path;
}

std::string FileBaseName(std::string_view path) {
    auto separator = path.rfind('/');
    if (separator == std::string_view::npos) separator = path.rfind('\\');
    // After a trailing separator the start equals the size, which substr accepts and answers with
    // an empty view.
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

}  // namespace vopa
