#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/time_val.h"

namespace vopa {

// One file found in a folder. Times are whole seconds.
struct FileInfo {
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

// Creates `path` and its missing parents, each with the mode of the
// permission set `permissions` (see PermissionSetToMode). True when `path`
// is a folder afterwards; false when it cannot be made, for example because
// a file stands where a folder belongs.
bool MakeDirectories(const std::string& path, int permissions);

// A permission set is three groups of three bits, lowest group first, for
// owner, group and others; in each group 1 = read, 2 = write, 4 = execute.
// So 7 gives the owner everything (0700) and 3 read and write (0600).
unsigned PermissionSetToMode(int permissions);

}  // namespace vopa
