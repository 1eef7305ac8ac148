#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vopa::platform {

// The separator of every path we build.
inline constexpr char kPathSeparator = '/';

struct FileStatus {
    int64_t size = 0;
    int64_t modifiedSeconds = 0;  // since the Unix epoch
    int64_t accessedSeconds = 0;
    bool isDirectory = false;
    bool isRegularFile = false;
};

// The status of `path` (links followed); nothing when it cannot be read.
std::optional<FileStatus> StatPath(const std::string& path);

// Creates one folder with `mode` (less the process's umask). False when it
// cannot be made, including when something already exists there.
bool MakeDirectory(const std::string& path, unsigned mode);

bool SetMode(const std::string& path, unsigned mode);

// Removes a file (not a folder).
bool RemoveFile(const std::string& path);

// Removes an empty folder.
bool RemoveDirectory(const std::string& path);

}  // namespace vopa::platform
