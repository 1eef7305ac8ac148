/*
 * Builds a folder chain by climbing from the full path until an existing ancestor turns up, then
 * making the missing folders on the way back down.
 */
#include "base/files/make_directories.h"

#include "platform/file_system.h"

namespace vopa {

bool MakeDirectories(const std::string& path, int permissions) {
    // Ends the climb: the parent of "/a" is the empty string.
    if (path.empty()) return true;
    if (const auto status = platform::StatPath(path)) return status->isDirectory;
    const auto separator = path.rfind(platform::kPathSeparator);
    if (separator != std::string::npos && !MakeDirectories(path.substr(0, separator), permissions)) return false;
    if (platform::MakeDirectory(path, PermissionSetToMode(permissions))) return true;
    // Another process may have made it in the meantime.
    const auto status = platform::StatPath(path);
    return status && status->isDirectory;
}

unsigned PermissionSetToMode(int permissions) {
    unsigned mode = 0;
    for (int group = 0; group < 3; ++group) {
        const unsigned bits = static_cast<unsigned>(permissions >> (group * 3)) & 7u;
        // Swaps read and execute; 3 becomes 6, shifted by 6 for group 0 to 0600.
        const unsigned unixBits = (bits & 1u ? 4u : 0u) | (bits & 2u ? 2u : 0u) | (bits & 4u ? 1u : 0u);
        mode |= unixBits << ((2 - group) * 3);
    }
    return mode;
}

}  // namespace vopa
