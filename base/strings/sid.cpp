#include "base/strings/sid.h"

#include <charconv>
#include <iterator>
#include <vector>

#include <fmt/format.h>

namespace vopa {
namespace {

constexpr uint8_t kRevision = 1;
constexpr std::size_t kMaxSubAuthorities = 15;
constexpr std::size_t kHeaderSize = 8;
constexpr uint64_t kMaxAuthority = (uint64_t{1} << 48) - 1;
constexpr uint64_t kUnixAuthority = 22;
constexpr uint32_t kUnixUsers = 1;

template <typename Number>
bool ParseNumber(std::string_view text, int base, Number& out) {
    if (text.empty()) return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool ParseAuthority(std::string_view text, uint64_t& authority) {
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    return ParseNumber(hex ? text.substr(2) : text, hex ? 16 : 10, authority) && authority <= kMaxAuthority;
}

// Never empty: "" gives one empty part, "5-" two.
std::vector<std::string_view> SplitAtDashes(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto dash = text.find('-');
        parts.push_back(text.substr(0, dash));
        if (dash == std::string_view::npos) return parts;
        text.remove_prefix(dash + 1);
    }
}

SidBuffer Encode(uint64_t authority, const std::vector<uint32_t>& subAuthorities) {
    SidBuffer sid{};
    sid[0] = kRevision;
    sid[1] = static_cast<uint8_t>(subAuthorities.size());
    for (int i = 0; i < 6; ++i) sid[2 + i] = static_cast<uint8_t>(authority >> (8 * (5 - i)));
    for (std::size_t i = 0; i < subAuthorities.size(); ++i) {
        for (int b = 0; b < 4; ++b) sid[kHeaderSize + 4 * i + b] = static_cast<uint8_t>(subAuthorities[i] >> (8 * b));
    }
    return sid;
}

bool Decode(const SidBuffer& sid, uint64_t& authority, std::vector<uint32_t>& subAuthorities) {
    if (sid[0] != kRevision || sid[1] > kMaxSubAuthorities) return false;
    authority = 0;
    for (int i = 0; i < 6; ++i) authority = (authority << 8) | sid[2 + i];
    subAuthorities.assign(sid[1], 0);
    for (std::size_t i = 0; i < subAuthorities.size(); ++i) {
        for (int b = 0; b < 4; ++b) subAuthorities[i] |= uint32_t{sid[kHeaderSize + 4 * i + b]} << (8 * b);
    }
    return true;
}

}  // namespace

std::optional<std::string> FormatSid(const SidBuffer& sid) {
    uint64_t authority = 0;
    std::vector<uint32_t> subAuthorities;
    if (!Decode(sid, authority, subAuthorities)) return std::nullopt;
    std::string text = authority > UINT32_MAX ? fmt::format("S-1-0x{:012X}", authority) : fmt::format("S-1-{}", authority);
    for (const uint32_t sub : subAuthorities) fmt::format_to(std::back_inserter(text), "-{}", sub);
    return text;
}

bool ParseSid(std::string_view text, SidBuffer& sid) {
    if (!text.starts_with("S-1-") && !text.starts_with("s-1-")) return false;
    const auto parts = SplitAtDashes(text.substr(4));
    uint64_t authority = 0;
    if (parts.size() > 1 + kMaxSubAuthorities || !ParseAuthority(parts[0], authority)) return false;
    std::vector<uint32_t> subAuthorities(parts.size() - 1);
    for (std::size_t i = 0; i < subAuthorities.size(); ++i) {
        if (!ParseNumber(parts[i + 1], 10, subAuthorities[i])) return false;
    }
    sid = Encode(authority, subAuthorities);
    return true;
}

SidBuffer UnixUserSid(uint32_t userId) { return Encode(kUnixAuthority, {kUnixUsers, userId}); }

std::optional<uint32_t> UnixUserIdOf(const SidBuffer& sid) {
    uint64_t authority = 0;
    std::vector<uint32_t> subAuthorities;
    if (!Decode(sid, authority, subAuthorities) || authority != kUnixAuthority || subAuthorities.size() != 2 ||
        subAuthorities[0] != kUnixUsers) {
        return std::nullopt;
    }
    return subAuthorities[1];
}

}  // namespace vopa
