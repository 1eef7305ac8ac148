#include "platform/file_system.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vopa::platform {

std::optional<FileStatus> StatPath(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileStatus{static_cast<int64_t>(status.st_size), static_cast<int64_t>(status.st_mtim.tv_sec),
                      static_cast<int64_t>(status.st_atim.tv_sec), S_ISDIR(status.st_mode), S_ISREG(status.st_mode)};
}

bool MakeDirectory(const std::string& path, unsigned mode) {
    return mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool SetMode(const std::string& path, unsigned mode) { return chmod(path.c_str(), static_cast<mode_t>(mode)) == 0; }

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool RemoveDirectory(const std::string& path) { return rmdir(path.c_str()) == 0; }

int ReplaceFileContent(const std::string& path, std::string_view content, unsigned mode) {
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    int error = 0;
    for (std::size_t written = 0; written < content.size() && error == 0;) {
        const ssize_t count = write(fd, content.data() + written, content.size() - written);
        if (count >= 0) written += static_cast<std::size_t>(count);
        else if (errno != EINTR) error = errno;
    }
    if (error == 0 && fchmod(fd, static_cast<mode_t>(mode)) != 0) error = errno;
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) unlink(temporary.c_str());
    return error;
}

}  // namespace vopa::platform
