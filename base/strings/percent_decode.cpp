/*
 * Decodes percent escapes in one pass shared by both public functions, which differ only in how
 * they treat a bad escape.
 */
#include "base/strings/percent_decode.h"

#include "base/strings/hex.h"

namespace vopa {
namespace {

enum class BadEscape { Keep, Refuse };

std::optional<std::string> Decode(std::string_view text, BadEscape bad) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text before they are read.
        const auto byte = i + 2 < text.size() ? HexByteValue(text[i + 1], text[i + 2]) : std::nullopt;
        if (byte) {
            decoded.push_back(static_cast<char>(*byte));
            i += 2;
        } else if (bad == BadEscape::Keep) {
            // Keeps just the "%" and reads on behind it, so "%%41" gives "%A".
            decoded.push_back('%');
        } else {
            return std::nullopt;
        }
    }
    return decoded;
}

}  // namespace

// Keep never yields nullopt, so the dereference is valid.
std::string PercentDecode(std::string_view text) { return *Decode(text, BadEscape::Keep); }

std::optional<std::string> PercentDecodeStrict(std::string_view text) { return Decode(text, BadEscape::Refuse); }

}  // namespace vopa
