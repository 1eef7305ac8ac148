/*
 * Decodes one UTF-8 sequence: the lead byte gives the length and top bits, and each following byte
 * adds six bits. The range and the shortest form are checked on the finished value, and the
 * outputs are written only after that.
 */
#include "connect/utf8_code_point.h"

#include <cstddef>

namespace vopa {
namespace {

struct Lead {
    std::size_t length;
    char32_t bits;
};

// Zero length for a byte that cannot begin a sequence.
Lead ReadLead(uint8_t byte) {
    if (byte < 0x80) return {1, byte};
    // 0xC0 and 0xC1 pass here although they can only begin overlong forms, so that they are
    // reported as Overlong.
    if (byte >= 0xC0 && byte <= 0xDF) return {2, static_cast<char32_t>(byte & 0x1F)};
    if (byte >= 0xE0 && byte <= 0xEF) return {3, static_cast<char32_t>(byte & 0x0F)};
    if (byte >= 0xF0 && byte <= 0xF7) return {4, static_cast<char32_t>(byte & 0x07)};
    return {0, 0};
}

std::size_t NeededLength(char32_t value) {
    if (value < 0x80) return 1;
    if (value < 0x800) return 2;
    if (value < 0x10000) return 3;
    return 4;
}

}  // namespace

Utf8Status DecodeUtf8CodePoint(const char*& cursor, const char* end, char32_t& codePoint) {
    if (cursor >= end) return Utf8Status::Truncated;
    const Lead lead = ReadLead(static_cast<uint8_t>(*cursor));
    if (lead.length == 0) return Utf8Status::InvalidLead;

    char32_t value = lead.bits;
    for (std::size_t i = 1; i < lead.length; ++i) {
        // Checked byte by byte, so E2 41 is InvalidContinuation, not Truncated.
        if (end - cursor <= static_cast<std::ptrdiff_t>(i)) return Utf8Status::Truncated;
        const auto byte = static_cast<uint8_t>(cursor[i]);
        if (byte < 0x80 || byte > 0xBF) return Utf8Status::InvalidContinuation;
        // For C3 A9: 3 << 6 is 0xC0, and with 0x29 that makes 0xE9.
        value = (value << 6) | (byte & 0x3F);
    }
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return Utf8Status::OutOfRange;
    if (NeededLength(value) != lead.length) return Utf8Status::Overlong;

    codePoint = value;
    cursor += lead.length;
    return Utf8Status::Ok;
}

}  // namespace vopa
