#pragma once

#include <cstdio>
#include <string>

namespace vopa::platform {

// This user's own folder inside the temporary folder, "vopa-<uid>/": made
// with mode 0700, and refused (empty result) when what stands there is not
// a folder of this user's that only the user may enter.
std::string UserTemporaryFolder();

// Opens `path` for writing from its start, as a 0600 file when it is new;
// never through a symbolic link. Null, with errno set, on failure.
std::FILE* OpenForTruncatingWrite(const std::string& path);

}  // namespace vopa::platform
