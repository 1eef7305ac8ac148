#pragma once

#include <string>
#include <string_view>

namespace vopa {

// The mode of a computer file: like the rest of the user's own data, for the
// user alone.
inline constexpr unsigned kContactFileMode = 0600;

// Gives the computer file at `path` exactly `text`. The text goes to a new
// file beside it that is then renamed over it, so a crash or a full disk
// never leaves a cut-off computer file: a reader sees the old file or the
// whole new one. Returns 0 or the errno value of the step that failed.
int WriteContactFile(const std::string& path, std::string_view text);

}  // namespace vopa
