/*
 * Formats pen and tablet detail as one line of text for the stream operator. ToString gathers the
 * pieces from small helpers, which replace unreported values with "NA" and unlisted codes with
 * "Unknown".
 */
#include "protocol/rd_directional_info.h"

#include <algorithm>

#include <fmt/format.h>

namespace vopa {
namespace {

// One component below kAbsent is enough to count the whole group as reported; ToString then prints
// all its components as they are.
template <std::size_t N>
bool AnyReported(const std::array<double, N>& values) {
    return std::any_of(values.begin(), values.end(), [](double v) { return v < RDDirectionalInfo::kAbsent; });
}

std::string DoubleText(double value) {
    // The test is "below", not "unequal": kAbsent itself, anything larger and NaN all give "NA".
    return value < RDDirectionalInfo::kAbsent ? fmt::format("{}", value) : "NA";
}

std::string IdText(int32_t value) { return value != -1 ? fmt::format("{}", value) : "NA"; }

// Hexadecimal without a prefix: 26 prints as "1a". Since -1 means absent, a mask with all 32 bits
// set also reads "NA".
std::string MaskText(int32_t value) { return value != -1 ? fmt::format("{:x}", value) : "NA"; }

const char* TypeText(int32_t type) {
    switch (type) {
        case 0: return "Mouse";
        case 1: return "Tablet";
        default: return "Unknown";
    }
}

const char* ProximityText(int32_t proximity) {
    switch (proximity) {
        case 1: return "Entering";
        case 2: return "Leaving";
        default: return "Unknown";
    }
}

const char* PointerTypeText(int32_t pointerType) {
    switch (pointerType) {
        case 1: return "Pen";
        case 2: return "Cursor";
        case 3: return "Eraser";
        default: return "Unknown";
    }
}

}  // namespace

std::string RDDirectionalInfo::ToString() const {
    const std::string tiltText = AnyReported(tilt) ? fmt::format("x:{},y:{}", tilt[0], tilt[1]) : "NA";
    const std::string locationText = AnyReported(tableLocation)
                                         ? fmt::format("x:{},y:{},z:{}", tableLocation[0], tableLocation[1],
                                                       tableLocation[2])
                                         : "NA";
    return fmt::format(
        "Type:{} Tilt:({}) TableLoc:({}) Pressure:{} Rotation:{} DeviceID:{} ButtonMask:{} CapMask:{} Proximity:{} "
        "TablePointerType:{}",
        TypeText(type), tiltText, locationText, DoubleText(pressure), DoubleText(rotation), IdText(deviceId),
        MaskText(buttonMask), MaskText(capabilityMask), ProximityText(proximity), PointerTypeText(pointerType));
}

std::ostream& operator<<(std::ostream& out, const RDDirectionalInfo& info) { return out << info.ToString(); }

}  // namespace vopa
