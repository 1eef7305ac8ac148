/*
 * Thin wrappers over POSIX calls that reduce each outcome to a value or a success flag; errno is
 * left for a caller who needs the reason.
 */
#include "platform/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vopa::platform {

std::optional<FileStatus> StatPath(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    // Times keep whole seconds only, so two changes within the same second can look alike.
    return FileStatus{static_cast<int64_t>(status.st_size), static_cast<int64_t>(status.st_mtim.tv_sec),
                      static_cast<int64_t>(status.st_atim.tv_sec), S_ISDIR(status.st_mode), S_ISREG(status.st_mode)};
}

bool MakeDirectory(const std::string& path, unsigned mode) {
    return mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool SetMode(const std::string& path, unsigned mode) { return chmod(path.c_str(), static_cast<mode_t>(mode)) == 0; }

// Removes the name itself: a symbolic link goes, its target stays.
bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool RemoveDirectory(const std::string& path) { return rmdir(path.c_str()) == 0; }

}  // namespace vopa::platform
