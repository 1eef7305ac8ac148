#pragma once

#include <string>
#include <string_view>

namespace vopa {

// The text of a JSON real as the computer files write it: printf's %#.16g
// (always the C locale's "."), with the zeros after the last non-zero digit
// of a plain decimal cut down to one, so 30 is "30.0" and 29.97 "29.970".
// A decimal that ends in its point gets one "0", so the text stays JSON; a
// NaN is "null" and the infinities are +-1e+9999.
std::string JsonDoubleText(double value);

// `text` in double quotes: the quote and the backslash get a backslash in
// front, backspace, form feed, line feed, carriage return and tab their
// two-character escapes, the other bytes below 0x20 "\u00XX" in upper-case
// hex; every other byte, UTF-8 included, stays as it is.
std::string JsonQuotedString(std::string_view text);

}  // namespace vopa
