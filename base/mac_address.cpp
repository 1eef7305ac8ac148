/*
 * Converts MAC addresses to and from text of six hexadecimal bytes separated by spaces, such as
 * "00 1A 2B 3C 4D 5E".
 */
#include "base/mac_address.h"

#include <cstdlib>

#include <fmt/format.h>

#include "base/string_util.h"

namespace vopa {

std::vector<std::string> FormatMacAddress(const std::vector<MacAddress>& addresses) {
    std::vector<std::string> texts;
    texts.reserve(addresses.size());
    for (const auto& a : addresses) {
        texts.push_back(fmt::format("{:02X} {:02X} {:02X} {:02X} {:02X} {:02X}", a[0], a[1], a[2], a[3], a[4], a[5]));
    }
    return texts;
}

// Gives nullopt unless the text splits into exactly as many parts as the address has bytes.
std::optional<MacAddress> ParseMacAddress(std::string_view text) {
    const auto parts = SplitString(text, " ");
    MacAddress address{};
    if (parts.size() != address.size()) return std::nullopt;
    for (std::size_t i = 0; i < address.size(); ++i) {
        // Only the low eight bits of a part are kept: "1AB" becomes 0xAB.
        address[i] = static_cast<uint8_t>(std::strtol(parts[i].c_str(), nullptr, 16) & 0xFF);
    }
    return address;
}

}  // namespace vopa
