/*
 * Reads a file to its end in blocks of up to 64 KiB, keeping the bytes unchanged.
 */
#include "platform/file_contents.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vopa::platform {

std::optional<std::string> ReadFileContents(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count == 0) break;
        // A folder opens for reading but fails here. Content read before an error is dropped, so
        // callers get no partial result.
        if (count < 0) {
            if (errno == EINTR) continue;
            close(fd);
            return std::nullopt;
        }
        content.append(buffer, static_cast<size_t>(count));
    }
    close(fd);
    return content;
}

}  // namespace vopa::platform
