#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vopa {

enum class LetterCase { Lower, Upper };

// The value of a hex digit of either case, or -1.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The byte that two hex digits of either case spell, high nibble first.
std::optional<uint8_t> HexByteValue(char high, char low);

// Appends the two hex digits of `byte`, high nibble first.
void AppendHex(std::string& out, uint8_t byte, LetterCase letters);

// Two hex digits per byte, high nibble first, with `separator` between the
// pairs (not after the last).
std::string HexEncode(std::span<const uint8_t> bytes, LetterCase letters, std::string_view separator = {});
std::string HexEncode(std::string_view bytes, LetterCase letters, std::string_view separator = {});

// The bytes spelled by pairs of hex digits of either case; nothing for an
// odd number of characters or one that is no hex digit.
std::optional<std::string> HexDecode(std::string_view hex);

}  // namespace vopa
