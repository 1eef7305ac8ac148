#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vopa::platform::testing {

// The permission bits of a file or folder.
inline unsigned ModeOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// Sets a file's access and modification times, in seconds since the epoch.
inline void SetFileTimes(const std::string& path, int64_t accessed, int64_t modified) {
    const timeval times[2] = {{accessed, 0}, {modified, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

inline void SetModified(const std::string& path, int64_t seconds) { SetFileTimes(path, seconds, seconds); }

// The names of the entries of a folder, in no particular order.
inline std::vector<std::string> FileNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

}  // namespace vopa::platform::testing
