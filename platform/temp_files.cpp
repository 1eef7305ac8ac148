/*
 * Creates uniquely named files and directories from a template, working on a copy so that the
 * caller's path changes only on success; failures return errno.
 */
#include "platform/temp_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

namespace vopa::platform {

int MakeUniqueFile(std::string& path, int suffixLength) {
    std::string name = path;
    const int fd = mkostemps(name.data(), suffixLength, O_CLOEXEC);
    if (fd < 0) return errno;
    close(fd);
    path = std::move(name);
    return 0;
}

int MakeUniqueDirectory(std::string& path) {
    std::string name = path;
    if (!mkdtemp(name.data())) return errno;
    path = std::move(name);
    return 0;
}

}  // namespace vopa::platform
