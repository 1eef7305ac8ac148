#pragma once

#include <cstdint>
#include <string>

namespace vopa {

// What the overlay needs of one received track: its id and the pixel-format
// code of its decoded frames.
struct TrackStatsRecord {
    std::string trackId;
    int32_t pixelFormat = 0;

    bool operator==(const TrackStatsRecord&) const = default;
};

}  // namespace vopa
