/*
 * Builds big-endian RFB fields and a whole ServerInit message as std::string values, which may
 * hold zero bytes, so that tests can join them with + and feed them to a context.
 */
#pragma once

// Test support: byte strings of RFB messages.

#include <cstdint>
#include <initializer_list>
#include <string>

namespace vopa::testing {

inline std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) bytes.push_back(static_cast<char>(value));
    return bytes;
}

// Keeps only the low 16 bits, high byte first: U16(320) gives the bytes 1 and 64.
inline std::string U16(uint32_t value) { return Bytes({int(value >> 8 & 0xFF), int(value & 0xFF)}); }
inline std::string U32(uint32_t value) {
    return Bytes({int(value >> 24), int(value >> 16 & 0xFF), int(value >> 8 & 0xFF), int(value & 0xFF)});
}

// ServerInit: size, pixel format and name.
inline std::string ServerInit(uint16_t width, uint16_t height, const std::string& name, int bitsPerPixel = 32,
                              int depth = 24) {
    return U16(width) + U16(height) +
           Bytes({bitsPerPixel, depth, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0}) +
           U32(static_cast<uint32_t>(name.size())) + name;
}

}  // namespace vopa::testing
