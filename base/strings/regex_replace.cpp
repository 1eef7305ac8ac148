/*
 * Copies the text and lets RE2 rewrite the copy in place, leaving the caller's string as it was.
 */
#include "base/strings/regex_replace.h"

#include <re2/re2.h>

namespace vopa {

std::string RegexReplaceAll(const std::string& text, const re2::RE2& pattern, std::string_view rewrite) {
    std::string result = text;
    re2::RE2::GlobalReplace(&result, pattern, re2::StringPiece(rewrite.data(), rewrite.size()));
    return result;
}

}  // namespace vopa
