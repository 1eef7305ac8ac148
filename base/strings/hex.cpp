/*
 * Converts between bytes and hex text; both encoders end in the span overload, and decoding goes
 * pair by pair and gives up at the first bad one.
 */
#include "base/strings/hex.h"

namespace vopa {

std::optional<uint8_t> HexByteValue(char high, char low) {
    const int highValue = HexDigitValue(high);
    const int lowValue = HexDigitValue(low);
    // Must come before the shift, as -1 would otherwise spill into the byte.
    if (highValue < 0 || lowValue < 0) return std::nullopt;
    // 'A' and 'b' give 10 << 4 | 11 = 0xAB.
    return static_cast<uint8_t>(highValue << 4 | lowValue);
}

void AppendHex(std::string& out, uint8_t byte, LetterCase letters) {
    const char* digits = letters == LetterCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
}

std::string HexEncode(std::span<const uint8_t> bytes, LetterCase letters, std::string_view separator) {
    std::string hex;
    // Counts one separator more than is written, so the string need not grow.
    hex.reserve(bytes.size() * (2 + separator.size()));
    for (const uint8_t byte : bytes) {
        // Empty only before the first byte, which therefore gets no separator.
        if (!hex.empty()) hex += separator;
        AppendHex(hex, byte, letters);
    }
    return hex;
}

std::string HexEncode(std::string_view bytes, LetterCase letters, std::string_view separator) {
    return HexEncode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), letters, separator);
}

std::optional<std::string> HexDecode(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const auto byte = HexByteValue(hex[i], hex[i + 1]);
        if (!byte) return std::nullopt;
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

}  // namespace vopa
