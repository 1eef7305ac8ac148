#pragma once

#include <string>

namespace vopa::platform {

// Creates a new, empty file that only its owner may read and write, named
// after `path` with the six "X" that stand right before its last
// `suffixLength` characters replaced; it never opens an existing file. On
// success `path` holds the new name. Returns 0 or the errno value.
int MakeUniqueFile(std::string& path, int suffixLength);

// Creates a new folder that only its owner may use, named after `path`,
// which ends in six "X". On success `path` holds the new name. Returns 0 or
// the errno value.
int MakeUniqueDirectory(std::string& path);

}  // namespace vopa::platform
