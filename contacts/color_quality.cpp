#include "contacts/color_quality.h"

#include <array>

namespace vopa {
namespace {

// Code 20 has a name of its own: sharing 17's name would turn a choice of
// 20 into 17 at the next load.
constexpr std::array<ColorQualityMode, 5> kModes{{
    {"420_8bit", 14},
    {"444_8bit", 16},
    {"420_10bit", 18},
    {"444_10bit", 17},
    {"444_10bit_20", 20},
}};

}  // namespace

std::span<const ColorQualityMode> ColorQualityModes() { return kModes; }

int32_t ColorQualityCode(std::string_view name) {
    for (const auto& mode : kModes) {
        if (mode.name == name) return mode.code;
    }
    return 0;
}

std::string ColorQualityName(int32_t code) {
    for (const auto& mode : kModes) {
        if (mode.code == code) return std::string(mode.name);
    }
    return {};
}

}  // namespace vopa
