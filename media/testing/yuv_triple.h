#pragma once

#include <ostream>

#include "media/rgb_to_yuv_coefficients.h"

namespace vopa::testing {

// One pixel's Y, U and V samples, printable in test messages.
struct YuvTriple {
    int y;
    int u;
    int v;
    friend bool operator==(const YuvTriple&, const YuvTriple&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const YuvTriple& yuv) {
    return out << "(" << yuv.y << ", " << yuv.u << ", " << yuv.v << ")";
}

inline const RgbToYuvCoefficients* const kAllRgbToYuvRecords[] = {&kRgbToYuvBT601, &kRgbToYuvBT709, &kRgbToYuvBT2020};

}  // namespace vopa::testing
