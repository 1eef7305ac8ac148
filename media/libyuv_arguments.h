#pragma once

#include <cstdint>

namespace vopa {

// libyuv takes sizes and strides as int, and 16-bit planes as sample
// pointers with strides counted in samples.
inline int LibyuvInt(int64_t value) { return static_cast<int>(value); }
inline uint16_t* Samples16(uint8_t* plane) { return reinterpret_cast<uint16_t*>(plane); }
inline int SampleStride16(int64_t bytes) { return LibyuvInt(bytes / 2); }

}  // namespace vopa
