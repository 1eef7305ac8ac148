#pragma once

#include <json/value.h>

#include <optional>
#include <string_view>

namespace vopa {

// Parses a JSON text leniently, as the computer files are read: comments
// are allowed and dropped, text after the first value is ignored, and the
// top-level value may be of any type. Nothing when the text is not JSON or
// nests too deeply.
std::optional<Json::Value> ParseJson(std::string_view text);

}  // namespace vopa
