#pragma once

#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace vopa {

// A copy of `text` in which every match of `pattern`, left to right and not
// overlapping, is replaced by `rewrite` (RE2's rewrite syntax: "\1" stands
// for the first group's text).
std::string RegexReplaceAll(const std::string& text, const re2::RE2& pattern, std::string_view rewrite);

}  // namespace vopa
