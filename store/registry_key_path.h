#pragma once

#include <string>
#include <string_view>

// Key paths are key names joined by "\" (the Windows separator, kept in
// this store's paths); the empty path is a hive's root key. Key and value
// names compare case-insensitively.
namespace vopa::platform {

// True when no name of the path is empty (the empty path is valid).
bool IsValidKeyPath(std::string_view path);

// `parent` and `child` joined with "\"; either may be empty.
std::string JoinKeyPath(std::string_view parent, std::string_view child);

// The form under which names are compared: Unicode case folding of the
// UTF-8 text, so "SOFTWARE" and "Software" are one name.
std::string FoldRegistryName(std::string_view name);

}  // namespace vopa::platform
