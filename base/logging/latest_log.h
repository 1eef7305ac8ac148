#pragma once

#include <cstddef>
#include <string>

namespace vopa {

// The most a support text takes from one log file: its end.
inline constexpr std::size_t kLogTailBytes = 16'384;

// The last kLogTailBytes bytes (all, when the file is shorter) of the most
// recently modified file in `folder` whose name begins with `prefix` and
// ends with `extension`, letter case ignored; "Not available" when there is
// none or it cannot be read. The cut may fall inside a line or character.
std::string ReadLatestLog(const std::string& folder, const std::string& prefix, const std::string& extension);

}  // namespace vopa
