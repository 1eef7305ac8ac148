/*
 * Provides a private per-user folder below the temporary folder, and opens files for writing there
 * or elsewhere.
 */
#include "platform/user_temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/user_folders.h"

namespace vopa::platform {

std::string UserTemporaryFolder() {
    const std::string folder = TemporaryFolder() + "vopa-" + std::to_string(::geteuid());
    // EEXIST is no failure, since an earlier call may have made the folder; the checks below
    // decide whether it is usable.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat status {};
    // Another user may have put a folder or a link there first.
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) return {};
    // An own folder with mode 0755 has 055 left under the mask, so it is narrowed to 0700.
    if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return {};
    return folder + "/";
}

std::FILE* OpenForTruncatingWrite(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    // fdopen takes over the descriptor only when it succeeds.
    if (!file) ::close(fd);
    return file;
}

}  // namespace vopa::platform
