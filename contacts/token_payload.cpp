/*
 * Cuts the second part out of a dotted token, decodes it to JSON and reads single members as text.
 * Failures come back as empty values, not errors.
 */
#include "contacts/token_payload.h"

#include "base/streams/base64.h"
#include "base/strings/parse_json.h"

namespace vopa {

std::string DecodeBase64Url(std::string_view text) {
    std::string standard(text);
    for (char& c : standard) {
        if (c == '-') c = '+';
        if (c == '_') c = '/';
    }
    // Six characters gain "==" and become eight, so the next test no longer matches; seven gain
    // "=".
    if (standard.size() % 4 == 2) standard += "==";
    if (standard.size() % 4 == 3) standard += "=";
    return Base64DecodeToString(standard);
}

Json::Value DecodeTokenPayload(std::string_view token) {
    const std::size_t firstDot = token.find('.');
    if (firstDot == std::string_view::npos) return Json::Value();
    const std::size_t secondDot = token.find('.', firstDot + 1);
    // Without a second dot the count is huge and substr stops at the end: "a.b" gives "b".
    const std::string payload = DecodeBase64Url(token.substr(firstDot + 1, secondDot - firstDot - 1));

    // Unparsable or too deeply nested: no claims.
    return ParseJson(payload, JsonSyntax::Relaxed).value_or(Json::Value(Json::objectValue));
}

std::string TokenClaim(const Json::Value& payload, const char* name) {
    if (!payload.isObject()) return {};
    const Json::Value& claim = payload[name];
    // Numbers and booleans convert too; a missing member is null and gives "".
    return claim.isConvertibleTo(Json::stringValue) ? claim.asString() : std::string();
}

}  // namespace vopa
