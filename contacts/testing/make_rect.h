/*
 * Builds a Rect message in one expression for tests, setting all four fields even when zero.
 */
#pragma once

#include <cstdint>

#include "contacts/proto/monitor_config.pb.h"

namespace vopa::testing {

inline client::Rect MakeRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    client::Rect rect;
    rect.set_x(x);
    rect.set_y(y);
    rect.set_width(width);
    rect.set_height(height);
    return rect;
}

}  // namespace vopa::testing
