#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace vopa {

// The pen and tablet detail that goes with a mouse event. Values that a
// device did not report hold their absent value: the largest double, or -1.
struct RDDirectionalInfo {
    static constexpr double kAbsent = std::numeric_limits<double>::max();

    int32_t type = 0;  // 0 mouse, 1 tablet
    std::array<double, 2> tilt{kAbsent, kAbsent};
    std::array<double, 3> tableLocation{kAbsent, kAbsent, kAbsent};
    double pressure = kAbsent;
    double rotation = kAbsent;
    int32_t deviceId = -1;
    int32_t buttonMask = -1;
    int32_t capabilityMask = -1;
    int32_t proximity = 0;    // 1 entering, 2 leaving
    int32_t pointerType = 0;  // 1 pen, 2 cursor, 3 eraser

    // "Type:Mouse Tilt:(NA) TableLoc:(NA) Pressure:NA ..." for log lines.
    std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const RDDirectionalInfo& info);

}  // namespace vopa
