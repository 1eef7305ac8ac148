/*
 * Reads whole files and writes small state files so that a crash or a concurrent reader does not
 * meet half-written content. Both writers first fill and flush a temporary file in the target's
 * own folder, then give it the final name by rename or link, and last flush the folder. Failures
 * travel up as errno values, and a temporary file is removed on the error paths. The readers share
 * one loop that fills the caller's string only after reaching the end.
 */
#include "platform/owner_only_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>

namespace vopa::platform {
namespace {

// Closes the descriptor on every path out of a helper.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes early so that an error from close can be reported; the -1 keeps the destructor from
    // closing the same number again, which another thread may have reused by then.
    int Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// write may take only part of the bytes, so the rest is offered again until nothing is left. A
// signal before any byte was written just repeats the call.
int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Flushing a file does not flush its name. The folder needs its own fsync before a new or renamed
// entry can be relied on after a power loss.
int SyncFolder(const std::filesystem::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return errno;
    return ::fsync(fd.get()) == 0 ? 0 : errno;
}

// A bare name such as "entry.json" has no parent path, and an empty path cannot be opened, so the
// current folder stands in.
std::filesystem::path FolderOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// mkostemp's "XXXXXX" becomes six of these.
bool IsTemporarySuffix(std::string_view suffix) {
    if (suffix.size() != 6) return false;
    for (const char c : suffix) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// A save in flight has not left its temporary file untouched this long.
constexpr time_t kStaleTemporarySeconds = 60;

// Removes temporary files of earlier saves of `path` that were killed before
// their rename; newer ones may belong to a save still running.
void RemoveStaleTemporariesBeside(const std::filesystem::path& path) {
    // For "entry.json" the prefix is "entry.json.", so "entry.json.a1B2c3" qualifies, while
    // "entry.jsonXa1B2c3" and "entry.json.backup1" do not.
    const std::string prefix = path.filename().string() + ".";
    DIR* folder = ::opendir(FolderOf(path).c_str());
    if (folder == nullptr) return;
    const time_t staleBefore = ::time(nullptr) - kStaleTemporarySeconds;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix) || !IsTemporarySuffix(name.substr(prefix.size()))) continue;
        struct stat info {};
        // Links are not followed, so a link with a matching name is judged as a link and stays. An
        // entry that vanished meanwhile is skipped.
        if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode) && info.st_mtime < staleBefore) ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
    ::closedir(folder);
}

// Writes `bytes` to a new temporary file of `mode` beside `path` and flushes
// it; `temporary` names it on success.
int WriteTemporaryBeside(const std::filesystem::path& path, std::string_view bytes, unsigned mode,
                         std::filesystem::path* temporary) {
    // The temporary file must share the target's folder, because rename and link do not work
    // across file systems.
    std::string name = path.string() + ".XXXXXX";
    FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd.get() < 0) return errno;
    // Set on the descriptor because mkostemp creates the file as 0600, and fchmod, unlike a mode
    // given at creation, is not reduced by the umask.
    int error = ::fchmod(fd.get(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
    if (error == 0) error = WriteAll(fd.get(), bytes);
    // The content must be on disk before the caller publishes the name; otherwise a crash could
    // leave the final name on an empty or partial file.
    if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
    if (error == 0) error = fd.Close();
    if (error != 0) {
        ::unlink(name.c_str());
        return error;
    }
    *temporary = name;
    return 0;
}

// Reads `fd` to its end into `out`; EFBIG once it gives more than
// `maxBytes`. `expected` sizes the text up front.
int ReadUpTo(int fd, std::size_t maxBytes, std::string* out, std::size_t expected = 0) {
    std::string content;
    content.reserve(expected);
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) break;
        // The content never exceeds the limit, so the subtraction cannot wrap. With a limit of 8
        // and 5 bytes held, a read of 3 passes and one of 4 gives EFBIG.
        if (static_cast<std::size_t>(got) > maxBytes - content.size()) return EFBIG;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    *out = std::move(content);
    return 0;
}

}  // namespace

int EnsureOwnerOnlyFolder(const std::filesystem::path& folder) {
    if (folder.empty()) return ENOENT;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT) return errno;
    // Parents are made first, one call per level, until an existing folder ends the recursion. The
    // comparison stops at a root, which is its own parent.
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        if (const int error = EnsureOwnerOnlyFolder(folder.parent_path()); error != 0) return error;
    }
    // EEXIST counts as success because another process may have made the folder since the stat
    // above.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return 0;
}

int ReadWholeFile(const std::filesystem::path& path, std::string* out) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return errno;
    return ReadUpTo(fd.get(), std::string::npos, out);
}

int ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::string* out) {
    // Without O_NONBLOCK opening a FIFO would wait for a writer.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return errno;
    struct stat info {};
    // The type and size come from the open descriptor, so they describe the very file that is
    // read, even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return EINVAL;
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) return EFBIG;
    // The size only reserves memory; the limit is enforced again during reading, since the file
    // may have grown.
    return ReadUpTo(fd.get(), maxBytes, out, static_cast<std::size_t>(info.st_size));
}

int ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
    RemoveStaleTemporariesBeside(path);
    std::filesystem::path temporary;
    if (const int error = WriteTemporaryBeside(path, bytes, mode, &temporary); error != 0) return error;
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return error;
    }
    // An error from here comes after the rename, so the path already holds the new content.
    return SyncFolder(FolderOf(path));
}

int CreateFileOnce(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path temporary;
    if (const int error = WriteTemporaryBeside(path, bytes, 0600, &temporary); error != 0) return error;
    // Unlike rename, link fails with EEXIST when the name is taken. The temporary name goes in
    // either case; after success the file lives on under its final name.
    const int error = ::link(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
    ::unlink(temporary.c_str());
    if (error != 0) return error;
    return SyncFolder(FolderOf(path));
}

int RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The kernel checks for the target and renames in one step, so no file created in between can
    // be overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) return errno;
    // The rename has happened; a failed folder flush must not report otherwise.
    SyncFolder(FolderOf(to));
    return 0;
}

}  // namespace vopa::platform
