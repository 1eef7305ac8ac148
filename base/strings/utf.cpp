/*
 * Converts between the three Unicode encodings one code point at a time, with char32_t as the
 * common form in the middle. Decoding checks every sequence or unit before it is used, and
 * encoding relies on that check. Each converter is all or nothing: the first bad unit discards
 * what was already converted, so a caller cannot tell bad input from empty input by the result
 * alone.
 */
#include "base/strings/utf.h"

#include <cstdint>
#include <optional>

namespace vopa {
namespace {

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsScalarValue(char32_t c) { return c <= 0x10FFFF && !IsSurrogate(c); }
bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the code point at `pos` and moves past it; nothing when the
// sequence there is not valid UTF-8.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t value = 0;
    // The lowest value that needs this many bytes; anything below it is an overlong form. C0 AF
    // decodes to 0x2F, which is under 0x80, so it is refused.
    char32_t smallest = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    // Callers pass `pos` below the size, so the subtraction cannot wrap. This check also keeps the
    // loop below from reading past the end.
    if (text.size() - pos < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        if (!IsContinuation(byte)) return std::nullopt;
        value = (value << 6) | (byte & 0x3F);
    }
    if (value < smallest || !IsScalarValue(value)) return std::nullopt;
    pos += length;
    return value;
}

// `c` must already be a scalar value, as nothing is checked here. U+20AC takes the three byte
// branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::u16string Utf8ToWide(std::string_view utf8) {
    std::u16string wide;
    wide.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto c = DecodeUtf8(utf8, pos);
        if (!c) return {};
        if (*c < 0x10000) {
            wide.push_back(static_cast<char16_t>(*c));
        } else {
            // U+1D11E leaves the offset 0xD11E; its upper ten bits (0x34) give D834 and its lower
            // ten (0x11E) give DD1E.
            const char32_t offset = *c - 0x10000;
            wide.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
            wide.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        }
    }
    return wide;
}

std::string WideToUtf8(std::u16string_view wide) {
    // Without a NUL, find gives npos and the whole view is kept.
    wide = wide.substr(0, wide.find(u'\0'));
    std::string utf8;
    utf8.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 == wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF) return {};
            // The increment consumes the low half, so the loop does not meet it again as a lone
            // surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        } else if (IsSurrogate(c)) {
            return {};
        }
        AppendUtf8(utf8, c);
    }
    return utf8;
}

std::string Utf32ToUtf8(std::u32string_view utf32) {
    std::string utf8;
    utf8.reserve(utf32.size());
    for (const char32_t c : utf32) {
        if (!IsScalarValue(c)) return {};
        AppendUtf8(utf8, c);
    }
    return utf8;
}

}  // namespace vopa
