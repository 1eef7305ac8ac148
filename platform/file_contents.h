#pragma once

#include <optional>
#include <string>

namespace vopa::platform {

// The whole content of the file at `path`; nothing when it cannot be opened
// or read to its end (a folder, for example).
std::optional<std::string> ReadFileContents(const std::string& path);

}  // namespace vopa::platform
