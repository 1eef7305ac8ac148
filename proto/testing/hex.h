#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vopa::proto::testing {

// "2a 00" -> the two bytes 0x2A 0x00; spaces are ignored.
inline std::string FromHex(std::string_view hex) {
    std::string bytes;
    int high = -1;
    for (const char c : hex) {
        if (c == ' ') continue;
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<char>(high << 4 | digit));
            high = -1;
        }
    }
    return bytes;
}

// Lower-case hex pairs separated by spaces, for readable comparisons.
inline std::string ToHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        if (!hex.empty()) hex.push_back(' ');
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0xF]);
    }
    return hex;
}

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
