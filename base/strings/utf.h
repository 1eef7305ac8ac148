#pragma once

#include <string>
#include <string_view>

namespace vopa {

// Conversions between UTF-8 (std::string), UTF-16 ("wide") and UTF-32.
// Invalid input (a malformed, overlong or truncated sequence, a surrogate
// outside a pair, a value above U+10FFFF) gives an empty result.
std::u16string Utf8ToWide(std::string_view utf8);
// Converts up to the first NUL character.
std::string WideToUtf8(std::u16string_view wide);
std::string Utf32ToUtf8(std::u32string_view utf32);

}  // namespace vopa
