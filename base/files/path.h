#pragma once

#include <string>
#include <string_view>

namespace vopa {

// The folder, exactly one path separator, the name. Neither part is checked
// or normalised: an empty folder gives "/name".
std::string PathJoin(std::string_view folder, std::string_view name);

// The last element of a path: the text after its last "/" or, in a path
// without one, after its last "\\"; the whole path when it has neither.
std::string FileBaseName(std::string_view path);

}  // namespace vopa
