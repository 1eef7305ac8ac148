#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vopa {

using MacAddress = std::array<uint8_t, 6>;

// Each address as "AA BB CC DD EE FF": upper-case hex, one space between bytes.
std::vector<std::string> FormatMacAddress(const std::vector<MacAddress>& addresses);

// Six space-separated groups of hex digits, each read as a number whose low
// 8 bits give the byte; nothing unless there are exactly six such groups.
std::optional<MacAddress> ParseMacAddress(std::string_view text);

}  // namespace vopa
