#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/strings/hex.h"

namespace vopa::proto::testing {

// "2a 00" -> the two bytes 0x2A 0x00; spaces are ignored.
inline std::string FromHex(std::string_view hex) {
    std::string digits(hex);
    std::erase(digits, ' ');
    return HexDecode(digits).value();
}

// Lower-case hex pairs separated by spaces, for readable comparisons.
inline std::string ToHex(std::string_view bytes) { return HexEncode(bytes, LetterCase::Lower, " "); }

// `message` behind its size as a varint: the length-delimited frame.
inline std::string Framed(std::string_view message) {
    std::string frame;
    size_t size = message.size();
    while (size >= 0x80) {
        frame.push_back(static_cast<char>((size & 0x7F) | 0x80));
        size >>= 7;
    }
    frame.push_back(static_cast<char>(size));
    return frame.append(message);
}

inline std::span<const uint8_t> AsBytes(std::string_view bytes) {
    return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace vopa::proto::testing
