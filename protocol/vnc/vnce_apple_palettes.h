#pragma once

#include <array>
#include <cstdint>

namespace vopa {

// The fixed palettes of the Apple encodings 1000 (black and white) and 1001
// (sixteen greys), written whole, so white keeps 0xFF in its fourth byte.
inline constexpr std::array<uint32_t, 2> kVnceAppleBlackWhitePalette = {0x00000000, 0xFFFFFFFF};
inline constexpr std::array<uint32_t, 16> kVnceAppleGreyPalette = [] {
    std::array<uint32_t, 16> palette{};
    for (uint32_t level = 0; level < 16; ++level) palette[level] = level * 0x11111111u;
    return palette;
}();

}  // namespace vopa
