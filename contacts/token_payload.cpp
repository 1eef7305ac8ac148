#include "contacts/token_payload.h"

#include <json/reader.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace vopa {
namespace {

int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Standard base64 with "=" padding to whole groups of 4; unused bits of a
// padded group must be zero.
std::optional<std::string> DecodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    for (std::size_t group = 0; group < text.size(); group += 4) {
        const bool last = group + 4 == text.size();
        const std::size_t padding =
            last ? static_cast<std::size_t>(text[group + 3] == '=') + (text[group + 2] == '=' ? 1 : 0) : 0;
        if (padding == 1 && text[group + 2] == '=') return std::nullopt;
        uint32_t bits = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const int digit = i < 4 - padding ? Base64Digit(text[group + i]) : 0;
            if (digit < 0) return std::nullopt;
            bits = (bits << 6) | static_cast<uint32_t>(digit);
        }
        const std::size_t bytes = 3 - padding;
        if ((padding == 1 && (bits & 0xFF) != 0) || (padding == 2 && (bits & 0xFFFF) != 0)) return std::nullopt;
        for (std::size_t i = 0; i < bytes; ++i) out += static_cast<char>((bits >> (16 - 8 * i)) & 0xFF);
    }
    return out;
}

}  // namespace

std::string DecodeBase64Url(std::string_view text) {
    std::string standard(text);
    for (char& c : standard) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    if (standard.size() % 4 == 2) standard += "==";
    if (standard.size() % 4 == 3) standard += "=";
    return DecodeBase64(standard).value_or(std::string());
}

Json::Value DecodeTokenPayload(std::string_view token) {
    const std::size_t firstDot = token.find('.');
    if (firstDot == std::string_view::npos) return Json::Value();
    const std::size_t secondDot = token.find('.', firstDot + 1);
    const std::string payload = DecodeBase64Url(token.substr(firstDot + 1, secondDot - firstDot - 1));

    Json::Value root(Json::objectValue);
    Json::CharReaderBuilder builder;  // comments are allowed by default
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        Json::Value parsed;
        if (reader->parse(payload.data(), payload.data() + payload.size(), &parsed, nullptr)) root = parsed;
    } catch (const std::exception&) {
        // Nesting beyond the reader's limit: no claims.
    }
    return root;
}

std::string TokenClaim(const Json::Value& payload, const char* name) {
    if (!payload.isObject()) return {};
    const Json::Value& claim = payload[name];
    return claim.isConvertibleTo(Json::stringValue) ? claim.asString() : std::string();
}

}  // namespace vopa
