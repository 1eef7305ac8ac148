/*
 * Produces the text of JSON reals and strings. A real is formatted by a stream and its trailing
 * zeros are then trimmed by position; a string is escaped byte by byte.
 */
#include "contacts/json_text.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

#include "base/strings/hex.h"

namespace vopa {

std::string JsonDoubleText(double value) {
    if (std::isnan(value)) return "null";
    if (std::isinf(value)) return value < 0 ? "-1e+9999" : "1e+9999";

    // showpoint with precision 16 in the general format is %#.16g; the
    // classic locale keeps the point a "." whatever the process's C locale.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::showpoint << std::setprecision(16) << value;
    std::string text = out.str();

    // Trimming would damage an exponent: "e+300" would lose its last zero and become "e+30".
    if (text.find_first_of("eE") != std::string::npos) return text;
    const std::size_t point = text.find('.');
    if (point == std::string::npos) return text;
    // 1e15 fills all sixteen digits and prints as "1000000000000000.", with nothing after the
    // point.
    if (point + 1 == text.size()) return text + "0";
    // Without a trailing zero the resize below would lengthen the text by a NUL character.
    if (text.back() != '0') return text;
    const std::size_t lastNonZero = text.find_last_not_of('0');
    // "29.97000000000000" has its 7 at index 4 and is cut to six characters, "29.970". For 30 the
    // search stops at the point, which leaves "30.0".
    text.resize(lastNonZero + 2);
    return text;
}

std::string JsonQuotedString(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('"');
    for (const char c : text) {
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\b': quoted += "\\b"; break;
            case '\f': quoted += "\\f"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default:
                // Where char is signed, UTF-8 bytes are negative and would pass for control
                // characters without the cast.
                if (static_cast<unsigned char>(c) < 0x20) {
                    quoted += "\\u00";
                    AppendHex(quoted, static_cast<uint8_t>(c), LetterCase::Upper);
                } else {
                    quoted.push_back(c);
                }
        }
    }
    quoted.push_back('"');
    return quoted;
}

}  // namespace vopa
