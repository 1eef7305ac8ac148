#pragma once

#include <cstdint>
#include <vector>

namespace vopa {

// `count` bytes from the system's cryptographic random source. Empty when
// the source fails (logged), so callers never use weak bytes.
std::vector<uint8_t> RandomBytes(unsigned count);

}  // namespace vopa
