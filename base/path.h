#pragma once

#include <string>
#include <string_view>

namespace vopa {

// The folder, exactly one path separator, the name. Neither part is checked
// or normalised: an empty folder gives "/name".
std::string PathJoin(std::string_view folder, std::string_view name);

}  // namespace vopa
