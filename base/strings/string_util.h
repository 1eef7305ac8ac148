#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vopa {

// A copy with every byte passed through the C library's tolower.
std::string ToLower(std::string_view text);

// The parts of `text` between occurrences of `delimiter`, splitting at most
// `maxSplits` times; the rest after the last split is the last part. Adjacent
// delimiters give an empty part ("a::b" at ":" is "a", "", "b"). An empty
// text gives no parts; an empty delimiter gives the text as its only part.
std::vector<std::string> SplitString(std::string_view text, std::string_view delimiter,
                                     std::size_t maxSplits = 999'999);

// Replaces every occurrence of `search`, scanning on after each inserted
// replacement so replacements are never searched again. An empty `search`
// changes nothing.
void ReplaceAll(std::string& text, std::string_view search, std::string_view replacement);
[[nodiscard]] std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement);

}  // namespace vopa
