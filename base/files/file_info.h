#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/time/time_val.h"

namespace vopa {

// One file found in a folder. Times are whole seconds.
struct FileInfo {
    // The status of the file at `path`, its name taken by FileBaseName.
    // False, with `out` unchanged, when the status cannot be read.
    static bool FromPath(const std::string& path, FileInfo& out);

    std::string name;  // without its folder
    int64_t size = 0;
    TimeVal modified;
    TimeVal accessed;
};

// The entries of `folder` whose names begin with `prefix` and end with
// `extension`, both compared without regard to letter case; an empty prefix
// or extension matches every name. Entries whose status cannot be read are
// left out.
std::vector<FileInfo> ListFiles(const std::string& folder, const std::string& prefix,
                                const std::string& extension);

}  // namespace vopa
