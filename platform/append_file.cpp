#include "platform/append_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vopa::platform {

std::unique_ptr<AppendFile> AppendFile::Open(const std::string& path, unsigned mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return nullptr;
    // An existing file keeps its old mode through open, and umask may have
    // narrowed a new one: set it exactly.
    fchmod(fd, static_cast<mode_t>(mode));
    return std::unique_ptr<AppendFile>(new AppendFile(fd));
}

AppendFile::~AppendFile() { close(fd_); }

bool AppendFile::Write(std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = write(fd_, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool AppendFile::IsRemoved() const {
    struct stat status {};
    return fstat(fd_, &status) == 0 && status.st_nlink == 0;
}

}  // namespace vopa::platform
