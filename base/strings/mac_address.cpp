#include "base/strings/mac_address.h"

#include "base/strings/hex.h"
#include "base/strings/string_util.h"

namespace vopa {

std::vector<std::string> FormatMacAddress(const std::vector<MacAddress>& addresses) {
    std::vector<std::string> texts;
    texts.reserve(addresses.size());
    for (const auto& address : addresses) texts.push_back(HexEncode(address, LetterCase::Upper, " "));
    return texts;
}

namespace {

// The low 8 bits of a group of hex digits; none for anything else, so that a
// stray word never turns into a zero byte of a real address.
std::optional<uint8_t> ParseGroup(std::string_view group) {
    if (group.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : group) {
        const int digit = HexDigitValue(c);
        if (digit < 0) return std::nullopt;
        value = (value << 4 | static_cast<unsigned>(digit)) & 0xFF;
    }
    return static_cast<uint8_t>(value);
}

}  // namespace

std::optional<MacAddress> ParseMacAddress(std::string_view text) {
    const auto parts = SplitString(text, " ");
    MacAddress address{};
    if (parts.size() != address.size()) return std::nullopt;
    for (std::size_t i = 0; i < address.size(); ++i) {
        const auto byte = ParseGroup(parts[i]);
        if (!byte) return std::nullopt;
        address[i] = *byte;
    }
    return address;
}

}  // namespace vopa
