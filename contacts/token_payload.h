#pragma once

#include <json/value.h>

#include <string>
#include <string_view>

namespace vopa {

// The payload (second "."-separated part) of an account token, parsed as
// JSON: the null value when the token has fewer than two parts, a value
// without members when the part does not decode or parse.
Json::Value DecodeTokenPayload(std::string_view token);

// One claim of a payload as text; empty when missing, when not text-like,
// or when the payload is not an object.
std::string TokenClaim(const Json::Value& payload, const char* name);

// base64url text decoded after turning it into padded standard base64; no
// bytes when it does not decode.
std::string DecodeBase64Url(std::string_view text);

}  // namespace vopa
