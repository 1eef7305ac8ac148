#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vopa {

// "%" with two hex digits of either case becomes the byte they spell; an
// escape that is cut off or not hex stays as it is written.
std::string PercentDecode(std::string_view text);

// The same for a text whose every "%" must start an escape: nothing when one
// is cut off or not hex.
std::optional<std::string> PercentDecodeStrict(std::string_view text);

}  // namespace vopa
