#pragma once

#include <cstdint>

#include "protocol/vnc/vnc_pixel_format.h"

namespace vopa {

// What a colour mode asks the server for and how its pixels arrive.
struct VncColourModeFormat {
    VncPixelFormat pixelFormat;
    int32_t inputFormat = 0;
    // The fixed grey colour map of the mode (all 256 entries), or none.
    const uint32_t* greyMap = nullptr;
};

// The format of colour modes 1 to 5; any other mode is mode 2.
VncColourModeFormat vnc_colour_mode_format(int32_t mode);

// Builds the two grey maps once per process (thread-safe).
void vnc_build_grey_palette();

// Mode 3's 8-entry and mode 4's 64-entry grey maps, zero after their entries.
const uint32_t* vnc_grey_map_8();
const uint32_t* vnc_grey_map_64();

}  // namespace vopa
