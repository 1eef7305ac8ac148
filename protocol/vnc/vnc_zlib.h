#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vopa {

// One-shot zlib as Apple pasteboards carry it: a fresh stream each time,
// compressed at level 9 with a sync flush and never finished.
bool vnc_zlib_deflate(const uint8_t* bytes, size_t length, std::vector<uint8_t>* compressed);
// Inflates into `out` (its size is the most that may come out) and shrinks
// it to what came out.
bool vnc_zlib_inflate(const uint8_t* bytes, size_t length, std::vector<uint8_t>* out);

}  // namespace vopa
