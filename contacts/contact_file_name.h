#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vopa {

// The extension of every computer file, without its ".".
inline constexpr char kContactFileExtension[] = "vopa";

// The longest computer file name, in bytes: the file systems we write to
// take 255, and the atomic write's temporary file beside it adds 7 ("." and
// six random characters) to the name.
inline constexpr std::size_t kMaxContactFileNameBytes = 255 - 7;

// The word that starts the file name of a record of `typeCode`: 1
// "Computer", 2 "SSHServer", 3 "TSGateway", any other "Contact".
std::string_view ContactKindWord(int typeCode);

// The file name (no folder) of a record: kind word, " - ", display name,
// " - ", unique id, all through SanitizeFileName, then ".vopa". A name that
// would be longer than kMaxContactFileNameBytes loses the end of its display
// name (and, only when that is not enough, of its unique id), never in the
// middle of a UTF-8 character.
std::string ContactFileName(int typeCode, std::string_view displayName, std::string_view uniqueId);

}  // namespace vopa
