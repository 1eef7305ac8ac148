/*
 * Builds the path in one string reserved to its final length: "/var/log" and "app.log" need 8 + 1
 * + 7 = 16.
 */
#include "base/path.h"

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

}  // namespace vopa
