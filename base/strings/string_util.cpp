#include "base/strings/string_util.h"

#include <cctype>

namespace vopa {

std::string ToLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::vector<std::string> SplitString(std::string_view text, std::string_view delimiter, std::size_t maxSplits) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    std::size_t start = 0;
    if (!delimiter.empty()) {
        for (std::size_t found; maxSplits > 0 && (found = text.find(delimiter, start)) != std::string_view::npos;
             --maxSplits) {
            parts.emplace_back(text.substr(start, found - start));
            start = found + delimiter.size();
        }
    }
    parts.emplace_back(text.substr(start));
    return parts;
}

void ReplaceAll(std::string& text, std::string_view search, std::string_view replacement) {
    if (search.empty()) return;
    for (std::size_t found = text.find(search); found != std::string::npos;
         found = text.find(search, found + replacement.size())) {
        text.replace(found, search.size(), replacement);
    }
}

std::string ReplaceAll(std::string_view text, std::string_view search, std::string_view replacement) {
    std::string copy(text);
    ReplaceAll(copy, search, replacement);
    return copy;
}

}  // namespace vopa
