#pragma once

#include <string>
#include <string_view>

namespace vopa {

// The extension of every computer file, without its ".".
inline constexpr char kContactFileExtension[] = "vopa";

// The word that starts the file name of a record of `typeCode`: 1
// "Computer", 2 "SSHServer", 3 "TSGateway", any other "Contact".
std::string_view ContactKindWord(int typeCode);

// The file name (no folder) of a record: kind word, " - ", display name,
// " - ", unique id, all through SanitizeFileName, then ".vopa".
std::string ContactFileName(int typeCode, std::string_view displayName, std::string_view uniqueId);

}  // namespace vopa
