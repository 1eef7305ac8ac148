#pragma once

#include <cstdint>

namespace libyuv {
struct YuvConstants;
}

namespace vopa {

// The libyuv YUV-to-RGB constants of a colour matrix (BT.709 for 1, BT.2020
// for 9 and 10, BT.601 for the rest) and range: the limited-range set when
// the range says limited, the full-range set for any other range.
const libyuv::YuvConstants* YuvConstantsForMatrix(int32_t matrix, int32_t range);

}  // namespace vopa
