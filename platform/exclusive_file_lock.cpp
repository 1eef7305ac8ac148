/*
 * Takes a blocking flock in the constructor and gives it up in the destructor.
 */
#include "platform/exclusive_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace vopa::platform {

ExclusiveFileLock::ExclusiveFileLock(const std::filesystem::path& lockFile) {
    // Close-on-exec matters here: a program started meanwhile would otherwise inherit the
    // descriptor and keep the lock alive.
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    // A signal can interrupt the wait, which is then resumed.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            error_ = errno;
            return;
        }
    }
}

ExclusiveFileLock::~ExclusiveFileLock() {
    // Closing the descriptor releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace vopa::platform
