#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vopa::keys {

// Names that log lines give to a few keys without a printable character
// (function keys, arrows, page keys). Built on first use.
const std::map<int32_t, std::string>& KeyLogNames();

}  // namespace vopa::keys
