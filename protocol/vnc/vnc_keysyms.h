#pragma once

#include <cstdint>

namespace vopa {

// The X11 keysym of a Unicode character: its legacy keysym where X11 has one,
// else 0x01000000 + the code point.
uint32_t vnc_keysym_for_code_point(uint32_t codePoint);

}  // namespace vopa
