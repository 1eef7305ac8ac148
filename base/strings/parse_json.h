#pragma once

#include <json/value.h>

#include <optional>
#include <string>
#include <string_view>

namespace vopa {

// Every syntax allows comments and drops them, ignores text after the first
// value and takes a top-level value of any type.
enum class JsonSyntax {
    // Nothing more: JsonCpp's original reader.
    Classic,
    // Also trailing commas, a leading UTF-8 byte order mark and a "+" before
    // a number: the defaults of JsonCpp's reader builder.
    Relaxed,
};

// Parses a JSON text leniently. Nothing when the text is not JSON or nests
// too deeply; `errors`, when given, then says why.
std::optional<Json::Value> ParseJson(std::string_view text, JsonSyntax syntax = JsonSyntax::Classic,
                                     std::string* errors = nullptr);

}  // namespace vopa
