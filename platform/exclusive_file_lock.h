#pragma once

#include <filesystem>

namespace vopa::platform {

// An exclusive advisory lock (flock) on a lock file, held for the object's
// life. Excludes other processes and other objects of this process alike,
// since each object opens the file itself.
class ExclusiveFileLock {
public:
    // Creates the lock file (0600) when missing and waits for the lock.
    explicit ExclusiveFileLock(const std::filesystem::path& lockFile);
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
    ~ExclusiveFileLock();

    // 0 while the lock is held, else the errno value of the failed step.
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace vopa::platform
