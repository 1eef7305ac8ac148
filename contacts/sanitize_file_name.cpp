/*
 * Makes a text usable as a file name by dropping zero bytes and replacing forbidden texts with an
 * underscore.
 */
#include "contacts/sanitize_file_name.h"

#include <array>
#include <string>

#include "base/strings/string_util.h"

namespace vopa {

std::string SanitizeFileName(std::string_view text) {
    static constexpr std::array<std::string_view, 13> kForbidden = {
        ".", ":", "*", "?", "\\", "/", "\"", "<", ">", "|", "LPT", "CON", "COM"};
    std::string sanitized(text);
    // Before the loop, or "CO\0N" would end up as "CON".
    std::erase(sanitized, '\0');
    for (const std::string_view forbidden : kForbidden) ReplaceAll(sanitized, forbidden, "_");
    return sanitized;
}

}  // namespace vopa
