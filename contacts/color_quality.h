#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vopa {

// A pixel format (chroma subsampling and bit depth) a Corran session can ask
// the remote host for: the name stored in a computer's "ColorQuality", and
// the code sent on the wire.
struct ColorQualityMode {
    std::string_view name;
    int32_t code;
};

// The known modes. Codes 17 and 20 are both 4:4:4 at 10 bits; files of
// older versions stored both as "444_10bit", which reads as 17.
std::span<const ColorQualityMode> ColorQualityModes();

// The code of the first mode named `name` byte for byte; 0 for any other text.
int32_t ColorQualityCode(std::string_view name);
// The name of the first mode with `code`; empty for any other code.
std::string ColorQualityName(int32_t code);

}  // namespace vopa
