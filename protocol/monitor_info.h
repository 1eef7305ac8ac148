#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "media/bitmap_geometry.h"

// One remote display as a protocol client reports it and a layout asks for it.
struct MonitorInfo {
    std::string ID;
    vopa::Point Origin;
    vopa::Size Size;
    vopa::Size PhysicalSize;
    bool Primary = false;
    bool Virtual = false;
    int32_t Orientation = 0;
    int32_t Scale = 100;  // percent

    friend bool operator==(const MonitorInfo&, const MonitorInfo&) = default;

    // "ID:{}, Origin:{}, Size:{}, PhysicalSize:{}, Primary:{}, Virtual: {}Orientation:{}, Scale:{}"
    std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const MonitorInfo& monitor);
