#pragma once

#include <string>

namespace vopa {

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
