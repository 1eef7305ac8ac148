#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vopa {

// A security identifier in its binary form: revision (1), count of
// sub-authorities (at most 15), 48-bit identifier authority (big-endian),
// then the sub-authorities (32-bit little-endian). 68 bytes hold the largest.
inline constexpr std::size_t kMaxSidSize = 68;
using SidBuffer = std::array<uint8_t, kMaxSidSize>;

// The standard text form, "S-1-<authority>-<sub-authority>...", the
// authority in hexadecimal ("0x" and 12 digits) when it passes 32 bits.
// Nothing when the buffer does not hold a valid identifier.
std::optional<std::string> FormatSid(const SidBuffer& sid);

// Reads the standard text form; false, with `sid` unchanged, for anything else.
bool ParseSid(std::string_view text, SidBuffer& sid);

// Users of this machine appear under the authority 22 with sub-authorities
// 1 and the user id ("S-1-22-1-<uid>"), as Unix users do to Windows peers.
SidBuffer UnixUserSid(uint32_t userId);
std::optional<uint32_t> UnixUserIdOf(const SidBuffer& sid);

}  // namespace vopa
