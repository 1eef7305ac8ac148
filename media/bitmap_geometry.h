#pragma once

#include <cstdint>
#include <ostream>

namespace vopa {

struct Size {
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// x and y name the top-left pixel.
struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Row and height alignment of an allocated storage, in pixels; below 2
// means none. The stride alignment is also the byte alignment of the block.
// Values of 2 and more are powers of two.
struct BitmapAlign {
    int32_t stride = 0;
    int32_t height = 0;
    friend bool operator==(const BitmapAlign&, const BitmapAlign&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Size& size) { return out << size.width << "x" << size.height; }

inline std::ostream& operator<<(std::ostream& out, const Rect& rect) {
    return out << "{" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height << "}";
}

}  // namespace vopa
