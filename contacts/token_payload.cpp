#include "contacts/token_payload.h"

#include <json/reader.h>

#include <exception>
#include <memory>

#include "base/streams/base64.h"

namespace vopa {

std::string DecodeBase64Url(std::string_view text) {
    std::string standard(text);
    for (char& c : standard) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    if (standard.size() % 4 == 2) standard += "==";
    if (standard.size() % 4 == 3) standard += "=";
    return Base64DecodeToString(standard);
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
