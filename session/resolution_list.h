#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "media/bitmap_geometry.h"

namespace vopa {

// A size that matters locally. With `deriveSizes` (a local screen: its full
// and its available geometry) halves, thirds and portrait forms of both
// sizes are offered too.
struct ResolutionSource {
    Size size;
    Size secondSize;
    bool deriveSizes = false;
};

// One display mode offered to a virtual display.
struct DisplayResolution {
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 60;
    friend bool operator==(const DisplayResolution&, const DisplayResolution&) = default;
};

// Widely used monitor sizes, offered whatever the local screens are. Two
// sizes appear twice; the list keeps them.
inline constexpr std::array<Size, 50> CommonResolutions{{
    {1024, 768},  {1280, 720},  {1280, 800},  {1280, 1024}, {1360, 768},  {1366, 768},  {1440, 900},
    {1600, 900},  {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200}, {2048, 1080}, {2048, 1152},
    {2048, 1536}, {2560, 1080}, {2560, 1440}, {2560, 1600}, {2560, 2048}, {2880, 1800}, {3200, 1800},
    {3200, 2048}, {3440, 1440}, {3840, 1600}, {3840, 2160}, {4096, 2160}, {5120, 1440}, {5120, 2160},
    {5120, 2880}, {6016, 3384}, {1152, 864},  {1280, 960},  {1400, 1050}, {1440, 960},  {1600, 1000},
    {1920, 1440}, {2048, 1280}, {2304, 1440}, {2560, 1080}, {2732, 2048}, {2800, 2100}, {3200, 2400},
    {3840, 2400}, {3840, 2880}, {4096, 2304}, {4096, 3072}, {4500, 3000}, {5120, 3200}, {5760, 2160},
    {6016, 3384},
}};

inline constexpr std::size_t kMaxResolutions = 96;
inline constexpr int32_t kMinResolutionWidth = 1024;
inline constexpr int32_t kMinResolutionHeight = 768;

// The modes offered to a virtual display: the sources' sizes first, then the
// common ones, each size once, even widths and heights, none below
// 1024 x 768, at most 96.
std::vector<DisplayResolution> ResolutionList(const std::vector<ResolutionSource>& sources);

}  // namespace vopa
